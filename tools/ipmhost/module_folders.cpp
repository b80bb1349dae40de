/*
 * Builds one ordered search list from the caller's folders, the environment and the program's own
 * location, then expands it to files. Precedence is carried by position in the vectors alone, so
 * duplicates stay and folders are not reordered. File system errors shorten the result instead of
 * being thrown.
 */
#include "module_folders.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace ipmhost {

namespace fs = std::filesystem;

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so one byte of the buffer is kept free for it.
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  buffer[length] = '\0';
  return fs::path(buffer).parent_path().string();
}

std::vector<std::string> ModuleFolders(const std::vector<std::string>& fromOptions) {
  std::vector<std::string> folders = fromOptions;
  if (const char* variable = std::getenv("IPM_MODULE_PATH")) {
    std::string list = variable;
    std::size_t start = 0;
    while (start <= list.size()) {
      // Clamped to the end, so the last entry needs no colon after it: "a::b" gives "a", skips the
      // empty entry, gives "b", then start is 5 and the loop ends.
      const std::size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  const fs::path program = ProgramFolder();
  if (!program.empty()) {
    // The program lives in <build>/bin or <prefix>/bin.
    folders.push_back((program.parent_path() / "modules").string());
    folders.push_back((program.parent_path() / "lib" / "oru-vivetone" / "modules").string());
  }
  return folders;
}

std::vector<std::string> ModuleFiles(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    std::error_code error;
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".ipm" && it->is_regular_file(error)) inFolder.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting the joined list instead would lose the folders'
    // precedence.
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

bool LooksLikeModulePath(const std::string& argument) {
  return argument.find('/') != std::string::npos || fs::path(argument).extension() == ".ipm";
}

}  // namespace ipmhost
