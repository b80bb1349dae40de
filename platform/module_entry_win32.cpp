// The module entry on Windows. The C runtime's DLL startup has already run
// the static initialisers (the filter's registrar) when it calls DllMain.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

// The records' layout checks (module/ipm_records.h) are written for 32-bit
// pointers; a module built any other way would compile without them.
static_assert(sizeof(void*) == 4 && UINTPTR_MAX == 0xFFFFFFFFu,
              "the modules are 32-bit DLLs: build them with the i686 toolchain");

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) ipm::platform::SetModuleInstance(instance);
  return TRUE;
}
