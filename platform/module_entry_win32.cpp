// The module entry on Windows. The C runtime's DLL startup has already run
// the static initialisers (the filter's registrar) when it calls DllMain.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) ipm::platform::SetModuleInstance(instance);
  return TRUE;
}
