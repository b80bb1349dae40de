// The host's loader against a real module: the Skylight Filter.
#include <gtest/gtest.h>

#include "host/module_loader.h"
#include "tests/support/test_host.h"

namespace {

// IPM_MODULE_DIR is a macro the build has to supply as a string literal.
const std::string kModulePath = std::string(IPM_MODULE_DIR) + "/oruVT_SkylightFilter.ipm";

class SkylightModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = ipm::host::Module::Load(kModulePath, &error);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may use
    // module without checking it.
    ASSERT_NE(module, nullptr) << error;
  }

  std::unique_ptr<ipm::host::Module> module;
};

TEST_F(SkylightModuleTest, ListsAndDeclaresTheFilter) {
  ASSERT_EQ(module->Filters().size(), 1u);
  EXPECT_EQ(module->Filters()[0].identifier, "vt2::SkylightFilter");
  EXPECT_EQ(module->Filters()[0].displayName, "Skylight Filter");
  // Declared before the filter so that it is destroyed after it; the filter's declarations are
  // then read back from this host.
  ipmtest::TestHost host;
  std::string error;
  auto filter = module->CreateFilter(host, "vt2::SkylightFilter", &error);
  ASSERT_NE(filter, nullptr) << error;
  const auto declared = host.Declarations();
  ASSERT_EQ(declared.size(), 1u);
  EXPECT_EQ(declared[0].name, "slider1val");
  EXPECT_EQ(declared[0].value, 25);
}

}  // namespace
