/*
 * Wraps the system loader behind one handle, with one set of methods for Windows and one for
 * dlopen platforms. Open fills the handle, Symbol looks names up in it, and Close empties it, so a
 * repeated Close does nothing.
 */
#include "module_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace conformance {

#if defined(_WIN32)

bool ModuleLibrary::Open(const std::string& path, std::string* error) {
  // Drops any earlier module first, so its symbols are gone even if this load fails.
  Close();
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (handle_ == nullptr) *error = "LoadLibraryA failed, error " + std::to_string(GetLastError());
  return handle_ != nullptr;
}

void* ModuleLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  // FARPROC is a function pointer; the caller casts it to the export's type.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

#else

bool ModuleLibrary::Open(const std::string& path, std::string* error) {
  Close();
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) *error = dlerror();
  return handle_ != nullptr;
}

void* ModuleLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

#endif

}  // namespace conformance
