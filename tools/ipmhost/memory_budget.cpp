#include "memory_budget.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

namespace ipmhost {
namespace {

constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

// Enough for the error path: a message, the removal of temporary files,
// libvips unwinding what it started.
constexpr std::size_t kReserveBytes = std::size_t(16) << 20;
// Atomic: every way of use that writes files from several threads (the
// panel's saves, the Python package) shares it.
std::atomic<void*> g_reserve{nullptr};

struct Mapped {
  int64_t total = 0;  // what RLIMIT_AS counts
  int64_t data = 0;   // roughly what RLIMIT_DATA counts: data and stack
};

Mapped MappedNow() {
  Mapped mapped;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return mapped;
  long long pages[6] = {};
  if (std::fscanf(statm, "%lld %lld %lld %lld %lld %lld", &pages[0], &pages[1], &pages[2], &pages[3], &pages[4],
                  &pages[5]) == 6) {
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    mapped.total = pages[0] * page;
    mapped.data = pages[5] * page;
  }
  std::fclose(statm);
  return mapped;
}

int64_t Limit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnlimited)));
}

// What the process may still map within the tighter of its limits, and
// what it maps already as that limit counts it (without limits: the whole
// address space).
struct Room {
  int64_t left = kUnlimited;
  int64_t mapped = 0;
};

Room RoomNow() {
  const Mapped mapped = MappedNow();
  Room room{kUnlimited, mapped.total};
  const int64_t total = Limit(RLIMIT_AS);
  const int64_t data = Limit(RLIMIT_DATA);
  if (total != kUnlimited) room = Room{total - mapped.total, mapped.total};
  if (data != kUnlimited && data - mapped.data < room.left) room = Room{data - mapped.data, mapped.data};
  return room;
}

int64_t BytesFor(const RunMemory& need, int threads, int existingHelpers) {
  const int64_t newHelpers = std::max(0, threads - 1 - existingHelpers);
  return need.fixedBytes + need.perThreadBytes * threads + newHelpers * kThreadStackBytes;
}

}  // namespace

void SetUpProcessMemory() {
  // Threads that allocate would each map an arena of their own; the render
  // threads allocate once per rectangle at most, and share one without
  // waiting for it.
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    ::pthread_attr_setstacksize(&attributes, kThreadStackBytes);
    ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
  RenewMemoryReserve();
}

void ReleaseMemoryReserve() {
  void* reserve = g_reserve.exchange(nullptr);
  if (reserve != nullptr) ::munmap(reserve, kReserveBytes);
}

void RenewMemoryReserve() {
  if (g_reserve != nullptr) return;
  // Writable, so that RLIMIT_DATA counts it too; never touched, so it costs
  // no memory.
  void* reserve =
      ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserve == MAP_FAILED) return;
  void* none = nullptr;
  if (!g_reserve.compare_exchange_strong(none, reserve)) ::munmap(reserve, kReserveBytes);  // another thread's won
}

int ThreadsWithinMemory(const RunMemory& need, int wanted, int existingHelpers, const std::string& input) {
  const int64_t room = RoomNow().left;
  int threads = std::max(wanted, 1);
  while (threads > 1 && BytesFor(need, threads, existingHelpers) > room) --threads;
  if (BytesFor(need, threads, existingHelpers) > room) {
    throw OutOfMemory(input, NeededMegabytes(need, 1, existingHelpers));
  }
  return threads;
}

int64_t NeededMegabytes(const RunMemory& need, int threads, int existingHelpers) {
  const int64_t bytes = RoomNow().mapped + BytesFor(need, threads, existingHelpers);
  return (bytes + 999999) / 1000000;
}

CliError OutOfMemory(const std::string& input, int64_t neededMegabytes) {
  ReleaseMemoryReserve();
  return CliError("not enough memory for " + input + " (needs about " + std::to_string(neededMegabytes) + " MB)");
}

}  // namespace ipmhost
