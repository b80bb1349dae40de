// A picture file, opened once for all its readers: a regular file is read
// where it lies, up to the size it had when it was opened; a pipe (a named
// one, or the shell's <(...)) is read whole into memory at once, up to
// kMaxPipeBytes, since a pipe can be read only once. Anything else (a
// folder, a device such as /dev/zero or a terminal, a socket) is refused
// before a byte of it is read: no loader ever reads without end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vips {
class VSource;
}  // namespace vips

namespace ipmhost {

constexpr uint64_t kMaxPipeBytes = uint64_t(1) << 30;

class InputFile {
 public:
  // Throws CliError naming `path`. A named pipe is refused too unless
  // `pipeAllowed` (an input named on the command line, not one found in a
  // folder); opening one waits for its writer, as any reader of a pipe does.
  static std::shared_ptr<const InputFile> Open(const std::string& path, bool pipeAllowed);

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const std::string& Path() const { return path_; }
  // A regular file's descriptor, shared by every reader: read it with
  // pread. -1 for a pipe, whose bytes are held instead.
  int Descriptor() const { return fd_; }
  uint64_t Size() const { return size_; }

 private:
  InputFile() = default;

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string bytes_;  // a pipe's
  friend vips::VSource SourceOf(const std::shared_ptr<const InputFile>& file);
};

// A libvips source reading `file` from its start, on its own position; the
// file stays open as long as the source (or an image loaded from it) lives.
// Reads go through read(2), never through a mapping of the file: a mapped
// file's pages count against the program's memory as long as the picture
// is being read, which for an uncompressed file is as much again as its
// pixels.
vips::VSource SourceOf(const std::shared_ptr<const InputFile>& file);

}  // namespace ipmhost
