// The module entry on Windows. The C runtime's DLL startup has already run
// the static initialisers (the filter's registrar) when it calls DllMain.
#include <windows.h>

#include <cstdint>

#include "module/ipm_registry.h"
#include "platform/platform.h"

// The records' layout checks (module/ipm_records.h) are written for 32-bit
// pointers; a module built any other way would compile without them.
static_assert(sizeof(void*) == 4 && UINTPTR_MAX == 0xFFFFFFFFu,
              "the modules are 32-bit DLLs: build them with the i686 toolchain");

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ipm::platform::SetModuleInstance(instance);
    ipm::BindAboutWindow(&ipm::platform::ShowAboutWindow);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // FreeLibrary: the about window's procedure goes away with the module's
    // code, so an open window must go first. At process exit (`reserved`
    // set) the window ends with its process and is left alone: its thread
    // may be gone already.
    ipm::platform::DestroyAboutWindow();
  }
  return TRUE;
}
