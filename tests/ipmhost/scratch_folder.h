// A fresh temporary folder per test, removed with everything in it.
#pragma once

#include <string>
#include <vector>

namespace ipmtest {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Every name in the folder, hidden ones included, sorted.
  std::vector<std::string> Names() const { return Names(path_); }
  static std::vector<std::string> Names(const std::string& folder);

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace ipmtest
