// --check: the host's checking layer in ipmhost. It changes no byte of what
// a well-behaved filter writes, and turns a rule a filter breaks, which a
// run without it lets pass, into a failed run that says which.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

TEST(Check, SameFileForAWellBehavedFilterAndAFailedRunForABrokenRule) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
  const ProgramRun plain = RunIpmhost({"apply", "WhiteNeutralizer", folder / "in.png", folder / "plain.png"});
  const ProgramRun checked =
      RunIpmhost({"--check", "apply", "WhiteNeutralizer", folder / "in.png", folder / "checked.png"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(checked.status, 0) << checked.err;
  EXPECT_TRUE(ReadFileBytes(folder / "plain.png") == ReadFileBytes(folder / "checked.png"));

  const ProgramRun unchecked = RunIpmhost({"apply", FakeOpenLockModule(), folder / "in.png", folder / "open.png"});
  EXPECT_EQ(unchecked.status, 0) << unchecked.err;
  const ProgramRun caught =
      RunIpmhost({"apply", "--check", FakeOpenLockModule(), folder / "in.png", folder / "caught.png"});
  EXPECT_EQ(caught.status, 1);
  EXPECT_THAT(caught.err, HasSubstr("filter \"Paint\" broke the host's rules: source: "));
  EXPECT_THAT(caught.err, HasSubstr("lock(s) left open"));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"checked.png", "in.png", "open.png", "plain.png"}));
}

}  // namespace
}  // namespace ipmtest
