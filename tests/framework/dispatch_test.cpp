#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake_image.h"
#include "framework/common_filter.h"
#include "framework/dispatch.h"
#include "framework/implementation.h"
#include "platform/platform.h"
#include "skylight_filter.h"

namespace {

TEST(Implementation, OnlyExactNamesForceALevel) {
  struct Case {
    const char* value;
    int32_t level;
  } const cases[] = {{"ANSIC", 1}, {"SSE", 2},   {"SSE2", 3},  {"ALTIVEC", 4}, {"sse2", 0},
                     {"SSE3", 0},  {"SSE ", 0},  {"", 0},      {"ANSI", 0},    {"ALTIVECS", 0}};
  for (const Case& c : cases) EXPECT_EQ(ipm::LevelFromName(c.value), c.level) << '"' << c.value << '"';
  EXPECT_EQ(ipm::LevelFromName(nullptr), 0);
}

ipm::platform::CpuFeatures Cpu(bool sse, bool sse2) {
  ipm::platform::CpuFeatures cpu;
  cpu.sse = sse;
  cpu.sse2 = sse2;
  return cpu;
}

// Whether a processor with `cpu` can run the code of `level`: SSE code needs
// SSE, SSE2 code SSE2, the portable code nothing.
bool CanRun(const ipm::platform::CpuFeatures& cpu, ipm::ImplementationLevel level) {
  if (level == ipm::kLevelSse) return cpu.sse;
  if (level == ipm::kLevelSse2) return cpu.sse2;
  return true;
}

// For every set of features the processor can report, the level it gives
// can run there, and no code path above it could.
TEST(Implementation, ProcessorFeaturesChooseTheBestPath) {
  const ipm::ImplementationLevel paths[] = {ipm::kLevelAnsic, ipm::kLevelSse, ipm::kLevelSse2};
  for (bool sse : {false, true}) {
    for (bool sse2 : {false, true}) {
      const ipm::platform::CpuFeatures cpu = Cpu(sse, sse2);
      const ipm::ImplementationLevel chosen = ipm::LevelFromProcessor(sse, sse2);
      EXPECT_TRUE(CanRun(cpu, chosen)) << "sse " << sse << ", sse2 " << sse2;
      for (ipm::ImplementationLevel better : paths) {
        if (better <= chosen) continue;
        EXPECT_FALSE(CanRun(cpu, better)) << "sse " << sse << ", sse2 " << sse2;
      }
      EXPECT_NE(chosen, ipm::kLevelAltivec) << "no processor feature chooses a level without code";
    }
  }
}

TEST(Implementation, NoLevelRunsBeyondTheProcessor) {
  using namespace ipm;
  const platform::CpuFeatures none = Cpu(false, false), sse = Cpu(true, false), sse2 = Cpu(true, true);
  struct Case {
    ImplementationLevel chosen;
    platform::CpuFeatures cpu;
    ImplementationLevel runs;
  } const cases[] = {
      {kLevelSse2, sse2, kLevelSse2},  {kLevelSse2, sse, kLevelSse},    {kLevelSse2, none, kLevelAnsic},
      {kLevelSse, sse2, kLevelSse},    {kLevelSse, sse, kLevelSse},     {kLevelSse, none, kLevelAnsic},
      {kLevelAnsic, none, kLevelAnsic}, {kLevelAltivec, none, kLevelAltivec}, {kLevelAltivec, sse2, kLevelAltivec},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunnableLevel(c.chosen, c.cpu), c.runs)
        << "level " << c.chosen << " on sse " << c.cpu.sse << ", sse2 " << c.cpu.sse2;
  }
}

// Run by CTest once per value of PHOTARIS_IMPLSEL, each in its own process,
// since the level is fixed at the first choice.
TEST(Implementation, EnvironmentFixesTheModuleLevel) {
  const char* expected = std::getenv("IPM_EXPECT_LEVEL");
  if (expected == nullptr) GTEST_SKIP() << "run through CTest with PHOTARIS_IMPLSEL set";
  const ipm::platform::CpuFeatures cpu = ipm::platform::QueryCpuFeatures();
  const int32_t want = std::string(expected) == "cpu"
                           ? ipm::LevelFromProcessor(cpu.sse, cpu.sse2)
                           : std::atoi(expected);
  EXPECT_EQ(ipm::SelectImplementation(), want);
  setenv("PHOTARIS_IMPLSEL", "ANSIC", 1);
  EXPECT_EQ(ipm::SelectImplementation(), want) << "a later change has no effect";
}

// A filter whose kernels only note which row of the table ran.
int g_rowThatRan = -1;
template <int kRow>
int32_t NoteRow(ipmCommonFilter&, const ipmRenderRequest&) {
  g_rowThatRan = kRow;
  return 0;
}
constexpr ipm::KernelTable kNotingKernels = {{{&NoteRow<0>, &NoteRow<0>},
                                              {&NoteRow<1>, &NoteRow<1>},
                                              {&NoteRow<2>, &NoteRow<2>}}};
class NotingFilter : public ipmCommonFilter {
 public:
  NotingFilter() : ipmCommonFilter(nullptr, false, kNotingKernels) {}
  int32_t GetUIDescription(const char** document) override {
    *document = "";
    return 0;
  }
};

// The processor as IPM_TEST_CPU describes it: "none", "sse" or "sse2".
ipm::platform::CpuFeatures TestCpu() {
  const std::string cpu = std::getenv("IPM_TEST_CPU") != nullptr ? std::getenv("IPM_TEST_CPU") : "";
  return Cpu(cpu == "sse" || cpu == "sse2", cpu == "sse2");
}

// Run by CTest once per value of PHOTARIS_IMPLSEL and processor, each in its
// own process: the level keeps its documented value, chosen from the
// variable or from the processor's features, while the kernels that run are
// never of a level the processor lacks.
TEST(Dispatch, KernelsNeverNeedMoreThanTheProcessorHas) {
  const char* level = std::getenv("IPM_EXPECT_LEVEL");
  const char* row = std::getenv("IPM_EXPECT_ROW");
  if (level == nullptr || row == nullptr) GTEST_SKIP() << "run through CTest with IPM_TEST_CPU set";
  ipm::SetFeatureSource(&TestCpu);
  EXPECT_EQ(ipm::SelectImplementation(), std::atoi(level));
  NotingFilter filter;
  fake::Image source(4, 3, 24), destination(4, 3, 24);
  const ipmRenderRequest request{source.Record(), destination.Record(), {0, 0, 4, 3}, 1.0};
  EXPECT_EQ(ipm::DispatchRender(filter, request), 0);
  EXPECT_EQ(g_rowThatRan, std::atoi(row));
  ipm::SetFeatureSource(nullptr);
}

TEST(Dispatch, PixelTypesDecideKernelOrStatus) {
  SkylightFilter filter(nullptr);
  struct Case {
    int32_t source, destination, status;
    bool writes;
  } const cases[] = {{24, 24, 0, true},  {48, 48, 0, true},  {8, 8, 0, true},   {16, 16, 0, true},
                     {32, 24, 83, false}, {24, 32, 0, false}, {0, 24, 83, false}, {48, 7, 0, false}};
  for (const Case& c : cases) {
    for (auto level : {ipm::kLevelAnsic, ipm::kLevelSse, ipm::kLevelSse2, ipm::kLevelAltivec}) {
      fake::Image source(4, 3, c.source == 48 || c.source == 16 ? c.source : 24);
      fake::Image destination(4, 3, c.destination == 48 || c.destination == 16 ? c.destination : 24);
      source.Record()->pixelType = c.source;
      destination.Record()->pixelType = c.destination;
      source.FillPattern();
      const uint32_t untouched = destination.Get(1, 1, 0);
      ipmRenderRequest request{source.Record(), destination.Record(), {0, 0, 4, 3}, 1.0};
      EXPECT_EQ(ipm::RunDriver(level, filter.Kernels(), filter, request), c.status)
          << c.source << " -> " << c.destination;
      EXPECT_EQ(destination.Get(1, 1, 0) != untouched, c.writes) << c.source << " -> " << c.destination;
      EXPECT_EQ(source.OpenLocks() + destination.OpenLocks(), 0);
    }
  }
}

}  // namespace
