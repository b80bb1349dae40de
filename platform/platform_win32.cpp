// The platform layer on Windows: the loader's instance handle, bitmap
// resources through LoadImageA, the about dialog and CPUID.
#include <windows.h>

#include <cpuid.h>

#include "platform/about_dialog.h"
#include "platform/platform.h"

namespace ipm::platform {
namespace {

HINSTANCE g_instance = nullptr;

// The open about window, or null. It belongs to the thread that called
// ShowAbout, which also handles its messages.
HWND g_aboutWindow = nullptr;

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(window);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      // A modeless dialog must be destroyed, not ended.
      DestroyWindow(window);
      return TRUE;
    case WM_DESTROY:
      // However it ends, the next ShowAbout opens a new window.
      if (g_aboutWindow == window) g_aboutWindow = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void SetModuleInstance(void* instance) { g_instance = static_cast<HINSTANCE>(instance); }
void* ModuleInstance() { return g_instance; }

BitmapHandle LoadBitmapResource(int id, BitmapOwnership ownership) {
  // Without the module's handle LoadImageA would look among the system's
  // own bitmaps.
  if (g_instance == nullptr) return nullptr;
  // A section-backed DIB keeps the resource's 24 bits per pixel instead of
  // converting to the display's format. LR_SHARED hands out the one image
  // the system keeps per module and resource; without it each call makes a
  // copy that the caller deletes.
  UINT flags = LR_CREATEDIBSECTION;
  if (ownership == BitmapOwnership::kShared) flags |= LR_SHARED;
  return LoadImageA(g_instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, flags);
}

void DeleteBitmap(BitmapHandle bitmap) {
  if (bitmap != nullptr) DeleteObject(static_cast<HGDIOBJ>(bitmap));
}

void ShowAboutWindow() {
  if (g_aboutWindow != nullptr && IsWindow(g_aboutWindow)) {
    SetForegroundWindow(g_aboutWindow);
    BringWindowToTop(g_aboutWindow);
    return;
  }
  // Modeless and without owner: the host's windows stay usable and the
  // dialog lives on its own until it is closed or the module unloads.
  g_aboutWindow = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IPM_ABOUT_DIALOG), nullptr,
                                     &AboutProc, 0);
  if (g_aboutWindow != nullptr) ShowWindow(g_aboutWindow, SW_SHOWNORMAL);
}

void DestroyAboutWindow() {
  // The dialog procedure lives in this module: the window must be gone
  // before the module's code is unmapped. Only the window's own thread can
  // destroy it, and no message then has to cross to another thread while
  // the loader holds its lock.
  if (g_aboutWindow != nullptr && IsWindow(g_aboutWindow) &&
      GetWindowThreadProcessId(g_aboutWindow, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(g_aboutWindow);
  }
  g_aboutWindow = nullptr;
}

CpuFeatures QueryCpuFeatures() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid first checks that the processor has the instruction (the
  // ID flag of EFLAGS can be toggled); without it the feature set is empty.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    features.sse = (edx & bit_SSE) != 0;
    features.sse2 = (edx & bit_SSE2) != 0;
  }
  return features;
}

}  // namespace ipm::platform
