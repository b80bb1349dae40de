// The memory ipmhost maps: kept small where the system's defaults are
// lavish (an 8 MiB stack and a 64 MiB malloc arena for every thread), sized
// before each picture against the limits the process runs under
// (RLIMIT_AS, RLIMIT_DATA), and a reserve that the error path gets back, so
// that running out is reported, not crashed on.
#pragma once

#include <cstdint>
#include <string>

#include "cli_error.h"

namespace ipmhost {

// Every thread's stack: what libvips asks for its own threads; the filters
// were made for hosts that give a render thread 1 MiB.
constexpr int64_t kThreadStackBytes = int64_t(2) << 20;

// At start-up, before any thread starts: stacks of kThreadStackBytes, one
// malloc arena for all threads, and the reserve.
void SetUpProcessMemory();

// Gives the reserve back (when memory ran out, before the error path
// runs), and maps it again for the next picture of a batch.
void ReleaseMemoryReserve();
void RenewMemoryReserve();

// What one picture's run maps beyond what the process maps already.
struct RunMemory {
  int64_t fixedBytes = 0;      // its images, the pipeline's buffers and threads
  int64_t perThreadBytes = 0;  // each render thread's work images
};

// The render threads to use: `wanted`, or fewer when the process may map
// too little for that many. The calling thread renders too, beside helper
// threads, of which `existingHelpers` are there already: each further one
// needs a stack. Throws OutOfMemory when not even one thread fits.
int ThreadsWithinMemory(const RunMemory& need, int wanted, int existingHelpers, const std::string& input);

// The megabytes (of 1,000,000 bytes, as limits are given) the whole process
// needs for a run of `need` on `threads` threads, as the messages give it:
// counted as the tighter of its limits counts (RLIMIT_DATA leaves out what
// is mapped from files, such as the libraries).
int64_t NeededMegabytes(const RunMemory& need, int threads, int existingHelpers);

// "not enough memory for in.png (needs about 412 MB)"; gives the reserve
// back first.
CliError OutOfMemory(const std::string& input, int64_t neededMegabytes);

}  // namespace ipmhost
