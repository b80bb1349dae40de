// The signals that end a run, handled in one place.
//
// Ctrl-C: while a cancellable stage runs (the render of a picture, the
// saving of a contact sheet: a CancellableStage is alive), the first SIGINT
// only raises the flag that the host's IsCancelled reports, so the render
// stops at the next row, releases its locks and the program removes what it
// started writing; should the program still run kGraceSeconds later, it
// ends then. Outside such a stage (opening a file, reading a pipe, a loader
// that reads on) the first SIGINT ends the program at once. A second SIGINT
// always does, and so do SIGTERM and SIGHUP.
//
// Whatever signal ends the program removes the pending temporary files
// first. SIGXFSZ is ignored: a write beyond the file size limit fails like
// any other write ("file too large"), and is reported as such.
#pragma once

#include <atomic>

namespace ipmhost::interrupt {

constexpr unsigned kGraceSeconds = 3;

// Installs the handlers (once, from the main thread, before other threads).
void Install();

// The flag the handler raises; lock-free, so the handler may set it.
std::atomic<bool>& Flag();

inline bool Requested() { return Flag().load(std::memory_order_relaxed); }

// A temporary file that a signal ending the program removes. The path is
// copied (the handler reads only the copy); -1 when it cannot be kept (too
// long, or too many at once). DropPendingFile(-1) does nothing.
int AddPendingFile(const char* path);
void DropPendingFile(int handle);

// While one is alive, the first Ctrl-C asks the work to stop instead of
// ending the program.
class CancellableStage {
 public:
  CancellableStage();
  ~CancellableStage();
  CancellableStage(const CancellableStage&) = delete;
  CancellableStage& operator=(const CancellableStage&) = delete;
};

}  // namespace ipmhost::interrupt
