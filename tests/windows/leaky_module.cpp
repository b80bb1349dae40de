// A module built the way the real ones must not be: a second export, the
// export's decorated name beside the plain one, and the C++ runtime as a
// DLL of its own. The binary check must reject it on every count.
#include <stdexcept>
#include <string>

extern "C" __declspec(dllexport) int __stdcall IPMGETFUNCTIONS() { return 2; }

extern "C" __declspec(dllexport) int ExtraEntry(int value) {
  if (value < 0) throw std::runtime_error("negative: " + std::to_string(value));
  return value;
}
