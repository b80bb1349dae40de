// What the build states of a module's one filter (ipm_add_filter_module in
// cmake/IpmModule.cmake): its entry in the module's filter list and its UI
// description document, one static, zero-terminated UTF-8 string assembled
// from the framework's frame and the filter's own basic tab page.
#pragma once

#include "module/ipm_records.h"

namespace ipm {

extern const ipmFilterDescriptor kModuleFilter;
extern const char* const kModuleUiDocument;

}  // namespace ipm
