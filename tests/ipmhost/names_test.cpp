// The host's words for the filters, through ipmhost, over every filter the
// build made: `info` shows no raw text key (as text or JSON), every alias
// and item name sets what the control's own name and the item's number set,
// and a filter is found by the start of its name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "control_setting.h"
#include "host/embed/filter_host.h"
#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;
using ::testing::HasSubstr;
using ::testing::Not;

// Both parts are held by value, because the catalog and the filter they come from are locals of
// the lambda in Built() and are gone once it returns.
struct BuiltFilter {
  ipm::embed::FilterInfo info;
  ipm::embed::UiModel ui;
};

// Every filter the build made, with its controls as the host describes them.
const std::vector<BuiltFilter>& Built() {
  // Filled once, on the first call, and shared by the tests after that. The checks inside are
  // EXPECT because ASSERT returns without a value, which a lambda returning a vector cannot do; a
  // failure here is reported under whichever test calls Built() first.
  static const std::vector<BuiltFilter> filters = [] {
    std::vector<BuiltFilter> all;
    const auto catalog = ipm::embed::Catalog::Find({BuildModuleFolder()});
    EXPECT_TRUE(catalog.Ok()) << catalog.Error().Message();
    for (const ipm::embed::FilterInfo& info : catalog->Filters()) {
      auto filter = catalog->Create(info.identifier);
      EXPECT_TRUE(filter.Ok()) << filter.Error().Message();
      all.push_back({info, filter->Ui()});
    }
    return all;
  }();
  return filters;
}

std::string Upper(std::string text) {
  // The cast to unsigned char comes first because std::toupper is undefined for negative values,
  // which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "light-direction" as a user may type it: "LIGHT DIRECTION".
std::string Typed(const std::string& alias) {
  std::string typed = Upper(alias);
  for (char& c : typed) c = c == '-' ? ' ' : c;
  return typed;
}

TEST(Names, InfoShowsNoTextKeyAndItsJsonReads) {
  // Without this count an empty catalog would let the loop run zero times and the test pass. The
  // alias test below has no such guard of its own, so a filter added to or dropped from the build
  // has to be matched here.
  ASSERT_EQ(Built().size(), 6u);
  for (const BuiltFilter& filter : Built()) {
    SCOPED_TRACE(filter.info.identifier);
    const ProgramRun text = RunIpmhost({"info", filter.info.identifier});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, Not(HasSubstr("@oruVT")));
    EXPECT_THAT(text.out, HasSubstr(filter.info.description));
    for (const ControlInfo& control : filter.ui.controls) {
      EXPECT_THAT(text.out, HasSubstr(control.caption + " (" + control.name + ", alias " + control.alias + ";"));
    }

    ScratchFolder folder;
    const ProgramRun json = RunIpmhost({"info", filter.info.identifier, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, Not(HasSubstr("@oruVT")));
    EXPECT_THAT(json.out, HasSubstr("\"alias\": \"" + filter.ui.controls.front().alias + "\""));
    WriteFileBytes(folder / "info.json", json.out);
    // The slash binds tighter than the plus, so the full path is appended as the script's
    // argument. json.load raises on malformed text, python3 then exits with a non-zero status, and
    // std::system returns non-zero. The path is not quoted, so the scratch folder's name must hold
    // no spaces.
    const std::string parse = "python3 -c 'import json, sys; json.load(open(sys.argv[1]))' " + folder / "info.json";
    EXPECT_EQ(std::system(parse.c_str()), 0) << json.out;
  }
}

TEST(Names, AliasesAndItemNamesSetWhatNamesAndNumbersSet) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
  // The same render, set one way and the other.
  auto expectSameOutput = [&](const std::string& filter, const std::vector<std::string>& byName,
                              const std::vector<std::string>& byAlias) {
    std::vector<std::string> first = {"apply", filter, folder / "in.png", folder / "a.png"};
    std::vector<std::string> second = {"apply", filter, folder / "in.png", folder / "b.png"};
    for (const std::string& s : byName) first.insert(first.end(), {"--set", s});
    for (const std::string& s : byAlias) second.insert(second.end(), {"--set", s});
    const ProgramRun a = RunIpmhost(first), b = RunIpmhost(second);
    // An ASSERT inside the lambda leaves only the lambda, so the loops below go on with the next
    // item or filter.
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // Whole files are compared, not decoded pixels; a.png and b.png are written anew by each call.
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), ReadFileBytes(folder / "b.png")) << Joined(second);
  };
  for (const BuiltFilter& filter : Built()) {
    SCOPED_TRACE(filter.info.identifier);
    std::vector<std::string> byName, byAlias;
    for (const ControlInfo& control : filter.ui.controls) {
      ASSERT_FALSE(control.alias.empty()) << control.name;
      if (control.kind == ControlKind::kPopup) {
        // For item 2, name=2 and the typed alias with the third item name must both mean 2. The
        // parser is asked directly as well, because two items that happen to render alike would
        // hide a wrong number from the comparison of files.
        for (std::size_t item = 0; item < control.itemNames.size(); ++item) {
          const std::string number = control.name + "=" + std::to_string(item);
          const std::string named = Typed(control.alias) + "=" + control.itemNames[item];
          EXPECT_EQ(ipmhost::ParseControlSetting(named, filter.ui.controls, filter.info.displayName).value,
                    int32_t(item));
          expectSameOutput(filter.info.identifier, {number}, {named});
        }
        // Popups have had a render for each item, so they stay out of the combined lists and keep
        // their defaults in the last render.
        continue;
      }
      // A value other than the default.
      const std::string value = control.kind == ControlKind::kColour ? "#C0D0E0" : std::to_string(control.range.max / 3);
      byName.push_back(control.name + "=" + value);
      byAlias.push_back(Typed(control.alias) + "=" + value);
      const ipmhost::ControlSetting set =
          ipmhost::ParseControlSetting(byAlias.back(), filter.ui.controls, filter.info.displayName);
      EXPECT_EQ(set.name, control.name);
    }
    // The remaining controls are all set in one run, which costs two renders a filter instead of
    // two a control. The name check above tells which alias went astray if the files differ.
    expectSameOutput(filter.info.identifier, byName, byAlias);
  }
}

TEST(Names, AFilterIsFoundByTheStartOfItsName) {
  // Between them the cases cover lower and upper case, a hyphen typed for a space, a colon left
  // out (reflector soft) and a space left out within the name (Whiteneut).
  const std::pair<const char*, const char*> cases[] = {
      {"skylight", "Skylight Filter (vt2::SkylightFilter)"},
      {"PHOTO-STYLER", "Photo Styler: Varitone (vt2::PhotoStylerVaritone)"},
      {"reflector soft", "Reflector: Soft Gold (vt2::ReflectorSoftGold)"},
      {"Whiteneut", "White Neutralizer (vt2::WhiteNeutralizer)"},
  };
  for (const auto& [typed, shown] : cases) {
    const ProgramRun run = RunIpmhost({"info", typed});
    EXPECT_EQ(run.status, 0) << typed << ": " << run.err;
    // Searching backwards from position 0 can match only at position 0, so this checks that the
    // output begins with the expected heading.
    EXPECT_EQ(run.out.rfind(shown, 0), 0u) << typed;
  }
}

}  // namespace
}  // namespace ipmtest
