// The thin layer between the modules and the operating system: the module's
// instance handle, bitmap resources, the about window and the processor's
// features. Windows uses the real system calls (platform_win32.cpp); other
// systems get a small layer of this project's own (platform_posix.cpp).
#pragma once

#include <cstdint>

#include "module/ipm_records.h"

namespace ipm::platform {

// Bitmap resource numbers shared by every module.
constexpr int kLogoBitmap = 666;

// The module's instance handle, kept by the module entry on process attach.
void SetModuleInstance(void* instance);
void* ModuleInstance();

enum class BitmapOwnership {
  kOwned,   // a copy that belongs to the caller, freed with DeleteBitmap
  kShared,  // one image per module and resource, never freed by a filter
};

// Loads bitmap resource `id` of this module at its stored size; null when the
// module has no such resource.
ipmBitmapHandle LoadBitmapResource(int id, BitmapOwnership ownership);
void DeleteBitmap(ipmBitmapHandle bitmap);

// The module's about window: modeless, without owner. A second call brings the
// open window to the front.
void ShowAboutWindow();
// Closes the window if it is open (called when the module unloads).
void DestroyAboutWindow();

struct CpuFeatures {
  bool sse = false;
  bool sse2 = false;
};
CpuFeatures QueryCpuFeatures();

}  // namespace ipm::platform
