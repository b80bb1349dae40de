/*
 * Loads small test modules from disk and checks both ends of the loader: a bad file gives no
 * module and an error naming the file and the fault, and a good one lists its filters and creates
 * them by identifier. A filter also shares in keeping its library loaded, so it may outlive the
 * module object it came from.
 */
#include "host/module_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/reference_host.h"
#include "tests/support/test_host.h"

namespace {

using ipm::host::Module;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ModuleLoading, ErrorsNameTheFileAndTheFault) {
  const std::string notALibrary = ::testing::TempDir() + "not_a_library.ipm";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(notALibrary) << "plain text, not a library\n";
  struct Case {
    std::string path;
    std::string expected;
  };
  for (const Case& c : {
           Case{"/nonexistent/folder/missing.ipm", "cannot load /nonexistent/folder/missing.ipm: "},
           Case{notALibrary, "cannot load " + notALibrary + ": "},
           Case{FAKE_MODULE_NO_EXPORT, " does not export IPMGETFUNCTIONS"},
           Case{FAKE_MODULE_VERSION5, ": module functions version 5, expected 2"},
           Case{FAKE_MODULE_INFO3, ": module info version 3, expected 2"},
           Case{FAKE_MODULE_NO_FILTERS, ": module info lists no filters"},
       }) {
    // A new string for each case, so a message left by the case before cannot satisfy the checks.
    std::string error;
    EXPECT_EQ(Module::Load(c.path, &error), nullptr) << c.path;
    EXPECT_TRUE(Contains(error, c.path)) << error;
    EXPECT_TRUE(Contains(error, c.expected)) << error;
  }
  std::remove(notALibrary.c_str());
}

TEST(ModuleLoading, ListsFiltersAndCreatesThem) {
  std::string error;
  auto module = Module::Load(FAKE_MODULE_GOOD, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(module->Vendor(), "Test Vendor");
  ASSERT_EQ(module->Filters().size(), 2u);
  EXPECT_EQ(module->Filters()[0].identifier, "test::Invert");
  EXPECT_EQ(module->Filters()[0].displayName, "Invert");
  EXPECT_EQ(module->Filters()[0].category, "Tests");
  EXPECT_EQ(module->Filters()[0].kind, 2);

  ipmtest::TestHost host;
  auto filter = module->CreateFilter(host, "test::Invert", &error);
  ASSERT_NE(filter, nullptr) << error;
  EXPECT_EQ(filter->QueryA(), 1);

  // A refused filter is an error of that call alone: the same module is asked again right after
  // it.
  EXPECT_EQ(module->CreateFilter(host, "test::OldTable", &error), nullptr);
  EXPECT_TRUE(Contains(error, "filter interface version 2, expected 3")) << error;
  EXPECT_EQ(module->CreateFilter(host, "test::Unknown", &error), nullptr);
  EXPECT_TRUE(Contains(error, "returned no filter")) << error;
}

TEST(ModuleLoading, FilterKeepsItsModuleLoaded) {
  std::string error;
  auto module = Module::Load(FAKE_MODULE_GOOD, &error);
  ASSERT_NE(module, nullptr) << error;
  ipmtest::TestHost host;
  auto filter = module->CreateFilter(host, "test::Invert", &error);
  // Drops the test's own hold on the module, leaving the filter as the one that must keep its code
  // in memory.
  module.reset();
  EXPECT_EQ(filter->QueryB(), 0);  // still callable: the library stays loaded
}

}  // namespace
