// The module's UI description document: one static, zero-terminated UTF-8
// string that the build assembles from the framework's frame and the filter's
// own basic tab page.
#pragma once

namespace ipm {

extern const char* const kModuleUiDocument;

}  // namespace ipm
