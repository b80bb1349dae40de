// Calling convention and export markers for everything that crosses the
// boundary between a module and its host.
#pragma once

#if defined(_WIN32)
// Exported library functions on 32-bit Windows are called with stdcall.
#define IPM_CALL __stdcall
#define IPM_EXPORT extern "C" __declspec(dllexport)
#else
#define IPM_CALL
#define IPM_EXPORT extern "C" __attribute__((visibility("default")))
#endif
