// Checks of one loaded module that need no rendering: the export and its
// records, CreateFilter's matching, the bitmaps a filter hands over, and the
// about window.
#pragma once

#include <string>

#include "module/ipm_records.h"
#include "module_library.h"
#include "report.h"

namespace conformance {

// The export of an open module, or null (reported).
const ipmModuleFunctions* GetFunctions(const ModuleLibrary& library, const std::string& module,
                                       Report& report);

// Records, filter entry and CreateFilter; the identifier of the module's one
// filter, or "" when the records are unusable.
std::string CheckRecords(const ipmModuleFunctions& functions, const std::string& module,
                         Report& report);

// Bitmaps of two filter objects: sizes, depth, pixels, owned or shared.
void CheckBitmaps(const ipmModuleFunctions& functions, const std::string& identifier,
                  const std::string& module, Report& report);

// A thousand objects made and released while one more lives: each Release
// deletes that object's own bitmaps and no other, so the shared swatches
// and the living object's bitmaps stay valid throughout, and the process's
// count of graphics objects ends where it began. Windows only: elsewhere a
// released bitmap is freed memory, which the sanitizer runs watch.
void CheckReleaseCycles(const ipmModuleFunctions& functions, const std::string& identifier,
                        const std::string& module, Report& report);

// ShowAbout twice, closing by the user, and a window left open for the
// unload to destroy; returns that window (null where windows are not
// observable).
void* CheckAbout(const ipmModuleFunctions& functions, const std::string& module, Report& report);

}  // namespace conformance
