#include "module/ipm_registry.h"

#include <new>

#include "module/ipm_filter.h"

namespace {

ipmModuleInfo g_moduleInfo = {2, "Oru Software Inc.", nullptr, "@oruVT.aboutMenu"};

// Bound by the module entry on the loader's thread, before any host call.
ipm::AboutAction g_showAbout = nullptr;

bool SameIdentifier(const char* a, const char* b) {
  // Byte by byte up to and including the terminating zero.
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == '\0') return true;
  }
}

ipmModuleInfo* IPM_CALL GetModuleInfo() { return &g_moduleInfo; }

ipmFilterInterface* IPM_CALL CreateFilter(ipmHost* host, const char* identifier) {
  if (identifier == nullptr) return nullptr;
  for (ipmFilterEntry* entry = g_moduleInfo.filters; entry != nullptr; entry = entry->next) {
    if (!SameIdentifier(identifier, entry->identifier)) continue;
    // A filter whose tables cannot be allocated is not made: the factory's
    // new-expression frees what was built, and the host gets null.
    ipmFilter* filter = nullptr;
    try {
      filter = entry->factory(host);
      if (filter == nullptr) return nullptr;
      filter->DeclareParameters();
    } catch (...) {
      delete filter;
      return nullptr;
    }
    return filter->Interface();
  }
  return nullptr;
}

void IPM_CALL ShowAbout(void*) {
  if (g_showAbout != nullptr) g_showAbout();
}

const ipmModuleFunctions g_moduleFunctions = {2, &GetModuleInfo, &CreateFilter, &ShowAbout};

}  // namespace

namespace ipm {
ipmModuleInfo* ModuleInfo() { return &g_moduleInfo; }
const ipmModuleFunctions* ModuleFunctions() { return &g_moduleFunctions; }
void BindAboutWindow(AboutAction show) { g_showAbout = show; }
}  // namespace ipm

IPM_EXPORT const ipmModuleFunctions* IPM_CALL IPMGETFUNCTIONS() { return &g_moduleFunctions; }

ipmFilterRegistrar::ipmFilterRegistrar(const ipmFilterDescriptor* descriptor,
                                       ipmFilterFactory factory)
    : entry_(new (std::nothrow) ipmFilterEntry) {
  if (entry_ == nullptr) return;
  entry_->next = g_moduleInfo.filters;
  entry_->identifier = descriptor->identifier;
  entry_->displayName = descriptor->displayName;
  entry_->category = descriptor->category;
  entry_->kind = descriptor->kind;
  entry_->factory = factory;
  g_moduleInfo.filters = entry_;
}

ipmFilterRegistrar::~ipmFilterRegistrar() {
  if (entry_ == nullptr) return;
  // Unlink the entry before freeing it, so the list never points at freed memory.
  for (ipmFilterEntry** link = &g_moduleInfo.filters; *link != nullptr; link = &(*link)->next) {
    if (*link == entry_) {
      *link = entry_->next;
      break;
    }
  }
  delete entry_;
}
