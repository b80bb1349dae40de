// Ctrl-C. The first SIGINT only raises a flag that the host's IsCancelled
// reports, so the render stops at the next row, releases its locks and the
// program removes what it started writing. A second SIGINT ends the program
// at once, removing the pending temporary file first; so do SIGTERM and
// SIGHUP.
#pragma once

#include <atomic>

namespace ipmcli::interrupt {

// Installs the handlers (once, from the main thread).
void Install();

// The flag the handler raises; lock-free, so the handler may set it.
std::atomic<bool>& Flag();

inline bool Requested() { return Flag().load(std::memory_order_relaxed); }

// The temporary output file a second Ctrl-C removes (null: none). The text
// is copied; the handler reads only the copy.
void SetPendingFile(const char* path);

}  // namespace ipmcli::interrupt
