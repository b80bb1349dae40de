#include "atomic_output.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "cli_error.h"
#include "interrupt.h"

namespace ipmhost {
namespace {

namespace fs = std::filesystem;

constexpr char kMarker[] = ".ipmhost-";
constexpr std::size_t kRandomChars = 6;
constexpr std::time_t kStaleSeconds = 24 * 60 * 60;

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

// `text` cut to at most `bytes` bytes, and further to the start of a UTF-8
// character the cut would split.
std::string CutAtCharacter(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  text.resize(bytes);
  std::size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < length) text.resize(lead - 1);
  }
  return text;
}

// ".stem.ipmhost-PID-XXXXXX.ext", at most as long as the folder allows a
// name to be: the stem is cut first, then the extension left out (the
// savers are chosen by the target's name, never the temporary's).
std::string TemporaryName(const fs::path& target, const fs::path& folder, std::string* extension) {
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = 255;
  const std::string middle = kMarker + std::to_string(::getpid()) + "-" + std::string(kRandomChars, 'X');
  *extension = target.extension().string();
  if (1 + middle.size() + extension->size() > std::size_t(nameMax)) extension->clear();
  const std::size_t room = std::size_t(nameMax) - std::min<std::size_t>(std::size_t(nameMax), 1 + middle.size() + extension->size());
  return "." + CutAtCharacter(target.stem().string(), room) + middle + *extension;
}

// A new, empty file beside `target` under a temporary name, created
// exclusively; its path.
std::string NewTemporaryFile(const std::string& target) {
  const fs::path path(target);
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::string extension;
  const std::string pattern = (folder / TemporaryName(path, folder, &extension)).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemps(buffer.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    throw CliError(target + ": cannot create the output file in " + folder.string() + ": " + std::strerror(errno));
  }
  ::fchmod(fd, PermissionsFor(target));
  ::close(fd);
  return buffer.data();
}

// The process that made a temporary file of ours named `name`, or 0 when
// the name is no such file's.
pid_t TemporaryOwner(const std::string& name) {
  if (name.empty() || name[0] != '.') return 0;
  const std::size_t marker = name.rfind(kMarker);
  if (marker == std::string::npos) return 0;
  std::size_t i = marker + sizeof kMarker - 1;
  const std::size_t digits = i;
  long long pid = 0;
  while (i < name.size() && i - digits < 10 && name[i] >= '0' && name[i] <= '9') pid = pid * 10 + (name[i++] - '0');
  if (i == digits || i >= name.size() || name[i] != '-') return 0;
  for (std::size_t k = 0; k < kRandomChars; ++k) {
    if (++i >= name.size() || !std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
  }
  if (++i < name.size() && name[i] != '.') return 0;
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Once per folder and run: removes our temporary files there that are
// older than a day and whose process no longer exists.
void RemoveStaleTemporaries(const fs::path& folder) {
  static std::mutex mutex;  // outputs are made from several threads by the panel and the Python package
  static std::set<std::string> cleaned;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!cleaned.insert(fs::absolute(folder).lexically_normal().string()).second) return;
  }
  const std::time_t now = std::time(nullptr);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const pid_t owner = TemporaryOwner(name);
    if (owner == 0 || owner == ::getpid()) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime < kStaleSeconds) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace

AtomicOutput::AtomicOutput(const std::string& target) : target_(target) {
  std::error_code ignored;
  if (fs::is_directory(target, ignored)) throw CliError(target + ": is a folder, not a file name");
  const fs::path folder = fs::path(target).parent_path();
  RemoveStaleTemporaries(folder.empty() ? fs::path(".") : folder);
  temporary_ = NewTemporaryFile(target);
  pendingHandle_ = interrupt::AddPendingFile(temporary_.c_str());
}

AtomicOutput::~AtomicOutput() {
  // Removed before the handler forgets it: a signal in between finds the
  // file gone, not left.
  if (!committed_) ::unlink(temporary_.c_str());
  interrupt::DropPendingFile(pendingHandle_);
}

void AtomicOutput::Commit(bool replaceExisting) {
  if (!replaceExisting) {
    // A link fails where the target exists, never replacing it. Where the
    // file system has no links, the check and the rename are two steps.
    struct stat info {};
    if (::link(temporary_.c_str(), target_.c_str()) == 0) {
      ::unlink(temporary_.c_str());
    } else if (errno == EEXIST || ::lstat(target_.c_str(), &info) == 0) {
      throw OutputExists(target_);
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      throw CliError(target_ + ": cannot move the finished file into place: " + std::strerror(error));
    }
  } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    throw CliError(target_ + ": cannot move the finished file into place: " + std::strerror(error));
  }
  committed_ = true;
  interrupt::DropPendingFile(pendingHandle_);
  pendingHandle_ = -1;
}

AtomicOutput& OutputSet::Add(const std::string& target) { return outputs_.emplace_back(target); }

void OutputSet::CommitAll(bool replaceExisting) {
  if (outputs_.size() == 1) {
    outputs_.front().Commit(replaceExisting);
    return;
  }
  // The files the targets hold now, kept under temporary names until every
  // rename has been done.
  struct Kept {
    bool existed = false;
    std::string path;  // empty: nothing to keep, or it cannot be kept
    int handle = -1;
  };
  std::vector<Kept> kept;
  for (const AtomicOutput& output : outputs_) {
    Kept file;
    struct stat info {};
    file.existed = ::lstat(output.target_.c_str(), &info) == 0;
    if (file.existed && !S_ISDIR(info.st_mode)) {
      file.path = NewTemporaryFile(output.target_);
      if (::unlink(file.path.c_str()) != 0 || ::link(output.target_.c_str(), file.path.c_str()) != 0) {
        file.path.clear();
      } else {
        file.handle = interrupt::AddPendingFile(file.path.c_str());
      }
    }
    kept.push_back(file);
  }
  auto forget = [&kept] {
    for (const Kept& file : kept) {
      if (!file.path.empty()) ::unlink(file.path.c_str());
      interrupt::DropPendingFile(file.handle);
    }
  };
  std::size_t done = 0;
  for (AtomicOutput& output : outputs_) {
    try {
      output.Commit(replaceExisting);
    } catch (const CliError&) {
      // The targets already replaced get back what they held.
      auto restored = outputs_.begin();
      for (std::size_t i = 0; i < done; ++i, ++restored) {
        if (!kept[i].existed) {
          ::unlink(restored->target_.c_str());
        } else if (!kept[i].path.empty() && ::rename(kept[i].path.c_str(), restored->target_.c_str()) == 0) {
          kept[i].path.clear();
        }
      }
      forget();
      throw;
    }
    ++done;
  }
  forget();
}

OutputFolder::OutputFolder(const std::string& output) {
  std::error_code error;
  for (fs::path folder = fs::path(output).parent_path(); !folder.empty() && !fs::exists(folder, error);
       folder = folder.parent_path()) {
    made_.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  if (made_.empty()) return;
  const fs::path folder = fs::path(output).parent_path();
  fs::create_directories(folder, error);
  if (error) throw CliError(folder.string() + ": cannot create the output folder: " + error.message());
}

OutputFolder::~OutputFolder() {
  std::error_code ignored;
  for (const fs::path& folder : made_) fs::remove(folder, ignored);  // only if empty
}

}  // namespace ipmhost
