// list, info, --help and --version, and where modules are found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

// Searching backwards from position 0 can match only at the start, so rfind(prefix, 0) == 0 is a
// prefix test. The loop holds for whatever filters are listed; the skylight flag adds that one
// known filter was among them.
TEST(Commands, ListShowsEveryModuleOfTheBuildWithItsFields) {
  const std::vector<ListedFilter> filters = BuiltFilters();
  ASSERT_FALSE(filters.empty());
  bool skylight = false;
  for (const ListedFilter& filter : filters) {
    EXPECT_EQ(filter.identifier.rfind("vt2::", 0), 0u) << filter.identifier;
    EXPECT_EQ(filter.category.rfind("Oru Vivetone 2.0: ", 0), 0u) << filter.category;
    EXPECT_EQ(filter.module.rfind(BuildModuleFolder() + "/oruVT_", 0), 0u) << filter.module;
    if (filter.identifier == "vt2::SkylightFilter") {
      skylight = true;
      EXPECT_EQ(filter.displayName, "Skylight Filter");
      EXPECT_EQ(filter.category, "Oru Vivetone 2.0: Traditional");
    }
  }
  EXPECT_TRUE(skylight);
  const ProgramRun table = RunIpmhost({"list"});
  EXPECT_EQ(table.status, 0);
  EXPECT_THAT(table.out, HasSubstr("IDENTIFIER"));
  EXPECT_THAT(table.out, HasSubstr("Skylight Filter"));
}

TEST(Commands, ModulesAreFoundThroughTheOptionAndTheVariable) {
  // The folder is the module's path up to, and without, its last slash.
  const std::string folder = FakePaintModule().substr(0, FakePaintModule().rfind('/'));
  const ProgramRun byOption = RunIpmhost({"list", "--tsv", "--modules", folder});
  EXPECT_THAT(byOption.out, HasSubstr("test::Paint\tPaint\tTests\t" + FakePaintModule()));
  // The first folder in the colon-separated list does not exist, so this also shows that a missing
  // entry does not stop the search before the next one.
  const ProgramRun byVariable = RunIpmhost({"list", "--tsv"}, {{"IPM_MODULE_PATH", "/nonexistent:" + folder}});
  EXPECT_THAT(byVariable.out, HasSubstr("test::Paint"));
  EXPECT_THAT(byVariable.out, HasSubstr("vt2::SkylightFilter"));  // next to the program as well
}

TEST(Commands, InfoGivesEveryControlWithRangesAndDefaults) {
  const ProgramRun run = RunIpmhost({"info", FakePaintModule()});
  ASSERT_EQ(run.status, 0) << run.err;
  // caption (the key itself: the host has no text for it), name, tab; then
  // kind, range, usual range and default
  EXPECT_THAT(run.out, testing::ContainsRegex("@test.Paint.slider1 \\(slider1val; @test.Tab.Basic tab\\)\n"
                                              "    slider, -20..20 %, usual -5..5 %, default 0\n"));
  EXPECT_THAT(run.out, HasSubstr("(popup; @test.Tab.Basic tab)\n    pop-up, 0..2, default 0 (popupa1)\n"
                                 "    items (by number or name): 0 popupa1, 1 popupa2, 2 popupa3\n"));
  // FF, 7F and 3F are 255, 127 and 63, the same default colour that --stats reports for this
  // module.
  EXPECT_THAT(run.out, testing::ContainsRegex("\\(advancedColor1; .*\n    colour, .*#FF7F3F"));

  // The display name in small letters, blank included, has to find "Skylight Filter": case does
  // not count in the lookup.
  const ProgramRun skylight = RunIpmhost({"info", "skylight filter"});
  ASSERT_EQ(skylight.status, 0) << skylight.err;
  EXPECT_THAT(skylight.out, HasSubstr("Skylight Filter (vt2::SkylightFilter)\nA warm cast"));
  EXPECT_THAT(skylight.out, testing::ContainsRegex("Strength \\(slider1val, alias strength; Basic tab\\)\n"
                                                   "    .*\n    slider, 0..100 %, usual 10..45 %, default 25\n"));
}

TEST(Commands, ListWithoutModulesSaysWhereItLooked) {
  // A copy of the program with no modules beside it.
  ScratchFolder folder;
  ::mkdir((folder / "bin").c_str(), 0700);
  RunConditions alone;
  alone.program = folder / "bin/ipmhost";
  // A file written this way need not be executable, hence the chmod that follows; without it the
  // copy could not be started.
  WriteFileBytes(alone.program, ReadFileBytes(IpmhostProgram()));
  ::chmod(alone.program.c_str(), 0700);
  // The first element spells out its type because the compiler cannot deduce one from a nested
  // braced list. Both forms of the list must fail alike.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list"}, {"list", "--tsv"}}) {
    const ProgramRun run = RunIpmhost(arguments, {}, alone);
    EXPECT_EQ(run.status, 1) << Joined(arguments);
    // The copy runs as bin/ipmhost and must name the folder modules beside bin, so the place is
    // worked out from where the program lies.
    EXPECT_THAT(run.err, HasSubstr("no filter modules found in " + folder / "modules")) << Joined(arguments);
    EXPECT_THAT(run.err, HasSubstr("--modules DIR or IPM_MODULE_PATH")) << Joined(arguments);
  }
}

TEST(Commands, HelpForEveryCommandAndVersion) {
  // Each pair checks one piece of text, so a command line with two things to show, as --help here,
  // appears twice. No filter or picture is given: help must succeed without them, and on standard
  // output.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "ipmhost COMMAND --help"},
      {{"--help"}, "ipmhost info FILTER [--json]"},
      {{"help"}, "ipmhost apply FILTER INPUT OUTPUT"},
      {{"help", "apply"}, "--set"},
      {{"help", "info"}, "--json"},
      {{"list", "--help"}, "--tsv"},
      {{"info", "--help"}, "FILTER"},
      {{"apply", "--help"}, "--tile"},
      {{"contact-sheet", "--help"}, "--image"},
      {{"variations", "--help"}, "--vary"},
  };
  for (const auto& [arguments, expected] : cases) {
    const ProgramRun run = RunIpmhost(arguments);
    EXPECT_EQ(run.status, 0) << Joined(arguments);
    EXPECT_THAT(run.out, HasSubstr(expected)) << Joined(arguments);
  }
  const ProgramRun apply = RunIpmhost({"apply", "--help"});
  for (const char* option : {"--set", "--threads", "--level", "--quality", "--out-dir", "--strip", "--runstats",
                             "--preset", "--save-preset", "--settings-from"}) {
    EXPECT_THAT(apply.out, HasSubstr(option));
  }
  // MatchesRegex has to match the whole output, so anything beyond the name, three numbers and an
  // optional line end fails.
  EXPECT_THAT(RunIpmhost({"--version"}).out, testing::MatchesRegex("ipmhost [0-9]+\\.[0-9]+\\.[0-9]+\n?"));
}

}  // namespace
}  // namespace ipmtest
