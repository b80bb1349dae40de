// Tiny modules for the loader's tests, one per variant (compile definitions):
//   FAKE_NO_EXPORT             exports nothing by the expected name
//   FAKE_FUNCTIONS_VERSION=n   module function table version (default 2)
//   FAKE_INFO_VERSION=n        module info version (default 2)
//   FAKE_NO_FILTERS            an empty filter list
// Without any of them it is a well-formed module with two filters:
// "test::Invert" (the fake filter) and "test::OldTable" (an interface of
// version 2, which the host must refuse).
#include <new>
#include <string>

#include "fake_filter.h"
#include "module/ipm_abi.h"

#ifndef FAKE_FUNCTIONS_VERSION
#define FAKE_FUNCTIONS_VERSION 2
#endif
#ifndef FAKE_INFO_VERSION
#define FAKE_INFO_VERSION 2
#endif

namespace {

ipmFilterInterface g_oldTable{};

ipmFilter* IPM_CALL NoFactory(ipmHost*) { return nullptr; }

ipmFilterEntry g_oldEntry{nullptr, "test::OldTable", "Old Table", "Tests", 2, &NoFactory};
[[maybe_unused]] ipmFilterEntry g_invertEntry{&g_oldEntry, "test::Invert", "Invert", "Tests", 2, &NoFactory};

#if defined(FAKE_NO_FILTERS)
ipmModuleInfo g_info{FAKE_INFO_VERSION, "Test Vendor", nullptr, "@test.about"};
#else
ipmModuleInfo g_info{FAKE_INFO_VERSION, "Test Vendor", &g_invertEntry, "@test.about"};
#endif

ipmModuleInfo* IPM_CALL GetModuleInfo() { return &g_info; }

ipmFilterInterface* IPM_CALL CreateFilter(ipmHost* host, const char* identifier) {
  const std::string id = identifier;
  if (id == "test::Invert") {
    fake::Behaviour behaviour;
    behaviour.deleteOnRelease = true;
    auto* filter = new (std::nothrow) fake::FakeFilter(host, behaviour);
    return filter != nullptr ? filter->Interface() : nullptr;
  }
  if (id == "test::OldTable") {
    g_oldTable.version = 2;
    return &g_oldTable;
  }
  return nullptr;
}

void IPM_CALL ShowAbout(void*) {}

const ipmModuleFunctions g_functions{FAKE_FUNCTIONS_VERSION, &GetModuleInfo, &CreateFilter,
                                     &ShowAbout};

}  // namespace

#if defined(FAKE_NO_EXPORT)
IPM_EXPORT const ipmModuleFunctions* IPM_CALL SomeOtherFunction() { return &g_functions; }
#else
IPM_EXPORT const ipmModuleFunctions* IPM_CALL IPMGETFUNCTIONS() { return &g_functions; }
#endif
