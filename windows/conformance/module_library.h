// Loads one module the way the host does: LoadLibraryA and GetProcAddress on
// Windows, dlopen and dlsym elsewhere.
#pragma once

#include <string>

namespace conformance {

class ModuleLibrary {
 public:
  ModuleLibrary() = default;
  ~ModuleLibrary() { Close(); }
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // False with a reason in `error` when the system loader refuses the file.
  bool Open(const std::string& path, std::string* error);
  // The address of an export, or null.
  void* Symbol(const char* name) const;
  // Unloads the module; its static destructors run now.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace conformance
