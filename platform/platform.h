// The thin layer between the modules and the operating system: the module's
// instance handle, bitmap resources, the about window and the processor's
// features. Windows uses the real system calls (platform_win32.cpp); other
// systems get a small layer of this project's own (platform_posix.cpp).
#pragma once

#include <cstdint>

namespace ipm::platform {

// A bitmap: an HBITMAP on Windows, a BitmapObject elsewhere
// (platform/bitmap_object.h). The host receives it as it stands.
using BitmapHandle = void*;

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
BitmapHandle LoadBitmapResource(int id, BitmapOwnership ownership);
void DeleteBitmap(BitmapHandle bitmap);

// The module's about window: modeless, without owner. A second call brings the
// open window to the front.
void ShowAboutWindow();
// Closes the window if it is open and belongs to the calling thread: the
// module entry calls it when the module is unloaded on purpose, before the
// code of the window's procedure goes away.
void DestroyAboutWindow();

struct CpuFeatures {
  bool sse = false;
  bool sse2 = false;
};
CpuFeatures QueryCpuFeatures();

}  // namespace ipm::platform
