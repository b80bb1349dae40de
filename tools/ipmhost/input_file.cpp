/*
 * Opens a picture path once and hands its bytes to libvips through sources that can be read side
 * by side. InputFile::Open sorts out what the path names, then keeps either a descriptor (regular
 * file) or the whole content (pipe); fd_ being -1 tells the two apart from then on. SourceOf wraps
 * a held pipe as a memory source and a regular file as a custom source with read and seek
 * callbacks. Each source has its own SourceState, whose shared pointer keeps the InputFile, and
 * with it the descriptor or bytes, alive until the source is destroyed.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <vips/vips8>

#include "cli_error.h"
#include "memory_budget.h"
#include "vips_support.h"

namespace ipmhost {
namespace {

// Reads errno, so it must be called before another call can change it.
std::string Reason() { return std::strerror(errno); }

// Why a file of this kind is not read.
std::string NotAPictureFile(mode_t mode) {
  // The last case covers whatever the tests above it do not name. Open handles folders itself,
  // with a message of their own.
  const char* kind = S_ISCHR(mode)    ? "a device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISFIFO(mode) ? "a pipe found in a folder"
                                      : "not a regular file";
  return std::string(kind) + ", not a picture file (ipmhost reads regular files, and pipes it is given)";
}

// What a source reads: the file, and where in it the source is.
struct SourceState {
  std::shared_ptr<const InputFile> file;
  int64_t position = 0;
};

// The libvips read callback: returns the bytes read, 0 at the end and -1 on an error. pread leaves
// the descriptor's own offset alone, so several sources can share one descriptor.
gint64 ReadFile(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
  auto* state = static_cast<SourceState*>(data);
  const int64_t left = int64_t(state->file->Size()) - state->position;
  // Limits the read to the size noted at opening: with size 1000 and position 900, a request for
  // 4096 bytes asks for 100. A position past the end makes `left` negative; the clamp turns that
  // into 0, which reads as the end of the file.
  const auto count = static_cast<std::size_t>(std::clamp<int64_t>(std::min<int64_t>(length, left), 0, INT32_MAX));
  for (;;) {
    const ssize_t got = ::pread(state->file->Descriptor(), buffer, count, off_t(state->position));
    if (got >= 0) {
      state->position += got;
      return got;
    }
    // A read broken off by a signal is tried again; other errors go to libvips as -1.
    if (errno != EINTR) return -1;
  }
}

// Only moves the position ReadFile uses next. With size 1000, an offset of -100 from the end gives
// 900.
gint64 SeekFile(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
  auto* state = static_cast<SourceState*>(data);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? state->position : int64_t(state->file->Size());
  // A target before the start is refused and the position stays as it was. One past the end is
  // accepted, and ReadFile then reports the end.
  if (base + offset < 0) return -1;
  state->position = base + offset;
  return state->position;
}

void DeleteState(gpointer data) { delete static_cast<SourceState*>(data); }

// The bytes of a pipe until its writer closes it; a CliError past the bound.
std::string ReadPipe(int fd, const std::string& path) {
  std::string bytes;
  try {
    std::size_t used = 0;
    for (;;) {
      // Keeps at least 64 KiB free for each read: the buffer starts at 1 MiB and doubles, so
      // copying stays small against the amount read.
      if (bytes.size() - used < (64 << 10)) bytes.resize(std::max<std::size_t>(2 * bytes.size(), 1 << 20));
      const ssize_t got = ::read(fd, &bytes[used], bytes.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw CliError(path + ": cannot read: " + Reason());
      if (got == 0) break;
      used += std::size_t(got);
      // Checked after each read, so a pipe without end stops here with an error soon after 1024
      // MiB.
      if (used > kMaxPipeBytes) {
        throw CliError(path + ": the pipe holds more than " + std::to_string(kMaxPipeBytes >> 20) +
                       " MiB; give a file instead");
      }
    }
    bytes.resize(used);
    bytes.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // A failed resize leaves the old size in place, so twice that size is what was asked for,
    // given in millions of bytes and rounded up.
    throw OutOfMemory(path, int64_t(2 * bytes.size() / 1000000 + 1));
  }
  return bytes;
}

}  // namespace

std::shared_ptr<const InputFile> InputFile::Open(const std::string& path, bool pipeAllowed) {
  struct stat info {};
  // stat comes before open so that a folder, device or socket is turned away without being opened.
  if (::stat(path.c_str(), &info) != 0) throw CliError(path + ": cannot open: " + Reason());
  if (S_ISDIR(info.st_mode)) throw CliError(path + ": is a folder, not a picture");
  const bool pipe = S_ISFIFO(info.st_mode);
  if (!S_ISREG(info.st_mode) && !(pipe && pipeAllowed)) throw CliError(path + ": " + NotAPictureFile(info.st_mode));
  // A pipe's open waits for a writer (Ctrl-C ends the wait); anything else
  // must not wait, nor be anything but what stat said.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK));
  if (fd < 0) throw CliError(path + ": cannot open: " + Reason());
  // Once fd_ is set the object owns the descriptor, and the throws below close it through the
  // destructor.
  std::shared_ptr<InputFile> file(new InputFile());
  file->path_ = path;
  file->fd_ = fd;
  // The path may name something else by now than at the stat above, so the type and size that
  // count are those of the opened descriptor.
  if (::fstat(fd, &info) != 0) throw CliError(path + ": cannot open: " + Reason());
  if (S_ISREG(info.st_mode)) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->size_ = uint64_t(info.st_size);
  } else if (pipe && S_ISFIFO(info.st_mode)) {
    file->bytes_ = ReadPipe(fd, path);
    file->size_ = file->bytes_.size();
    ::close(file->fd_);
    // The -1 keeps the destructor from closing the descriptor a second time and makes SourceOf use
    // the held bytes.
    file->fd_ = -1;
  } else {
    throw CliError(path + ": " + NotAPictureFile(info.st_mode));
  }
  return file;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

vips::VSource SourceOf(const std::shared_ptr<const InputFile>& file) {
  if (file->fd_ < 0) {
    // The memory source does not copy the bytes, hence the reference to the file attached to it
    // below.
    VipsSource* source = vips_source_new_from_memory(file->bytes_.data(), file->bytes_.size());
    if (source == nullptr) throw CliError(file->path_ + ": cannot read: " + TakeVipsError());
    // The bytes stay as long as the source does.
    g_object_set_data_full(G_OBJECT(source), "ipmhost-input", new SourceState{file, 0}, DeleteState);
    return vips::VSource(source);
  }
  VipsSourceCustom* custom = vips_source_custom_new();
  auto* state = new SourceState{file, 0};
  // The source owns the state and deletes it when it is destroyed; the two callbacks only borrow
  // the pointer.
  g_object_set_data_full(G_OBJECT(custom), "ipmhost-input", state, DeleteState);
  g_signal_connect(custom, "read", G_CALLBACK(ReadFile), state);
  g_signal_connect(custom, "seek", G_CALLBACK(SeekFile), state);
  return vips::VSource(VIPS_SOURCE(custom));
}

}  // namespace ipmhost
