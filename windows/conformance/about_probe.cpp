#include "about_probe.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace conformance {

#if defined(_WIN32)

namespace {

BOOL CALLBACK CollectDialog(HWND window, LPARAM list) {
  char name[16] = {};
  // "#32770" is the system's dialog class, which CreateDialogParam uses.
  if (GetClassNameA(window, name, sizeof name) > 0 && lstrcmpA(name, "#32770") == 0 &&
      IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
    reinterpret_cast<std::vector<void*>*>(list)->push_back(window);
  }
  return TRUE;
}

}  // namespace

bool CanObserveWindows() { return true; }

std::vector<void*> ThreadDialogs() {
  std::vector<void*> dialogs;
  EnumThreadWindows(GetCurrentThreadId(), &CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
  return dialogs;
}

bool WindowExists(void* window) { return IsWindow(static_cast<HWND>(window)) != FALSE; }

bool IsForeground(void* window) { return GetForegroundWindow() == static_cast<HWND>(window); }

void CloseByUser(void* window) {
  // Sent, not posted: the window belongs to this thread, so the dialog
  // procedure runs before SendMessage returns.
  SendMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0);
}

#else

bool CanObserveWindows() { return false; }
std::vector<void*> ThreadDialogs() { return {}; }
bool WindowExists(void*) { return false; }
bool IsForeground(void*) { return false; }
void CloseByUser(void*) {}

#endif

}  // namespace conformance
