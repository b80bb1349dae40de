#include "atomic_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli_error.h"
#include "interrupt.h"

namespace ipmcli {
namespace {

// The permissions the new file gets: those of the file it replaces, else
// what the umask leaves of rw-rw-rw- (mkstemp's own 0600 would hide the
// picture from other users).
mode_t PermissionsFor(const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicOutput::AtomicOutput(const std::string& target) : target_(target) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) throw CliError(target + ": is a folder, not a file name");
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string extension = path.extension().string();
  const std::string name = "." + path.stem().string() + ".ipmhost-XXXXXX" + extension;
  std::string pattern = (folder / name).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemps(buffer.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    throw CliError(target + ": cannot create the output file in " + folder.string() + ": " + std::strerror(errno));
  }
  temporary_ = buffer.data();
  interrupt::SetPendingFile(temporary_.c_str());
  ::fchmod(fd, PermissionsFor(target));
  ::close(fd);
}

AtomicOutput::~AtomicOutput() {
  if (committed_) return;
  interrupt::SetPendingFile(nullptr);
  ::unlink(temporary_.c_str());
}

void AtomicOutput::Commit() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    throw CliError(target_ + ": cannot move the finished file into place: " + std::strerror(error));
  }
  committed_ = true;
  interrupt::SetPendingFile(nullptr);
}

}  // namespace ipmcli
