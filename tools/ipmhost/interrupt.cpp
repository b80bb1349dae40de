#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "cli_error.h"

namespace ipmcli::interrupt {
namespace {

std::atomic<bool> g_requested{false};
std::atomic<bool> g_havePending{false};
char g_pendingPath[PATH_MAX];

void OnInterrupt(int) {
  if (!g_requested.exchange(true)) return;
  // Only async-signal-safe calls from here on.
  if (g_havePending.load()) ::unlink(g_pendingPath);
  ::_exit(kExitCancelled);
}

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

}  // namespace

void Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

std::atomic<bool>& Flag() { return g_requested; }

void SetPendingFile(const char* path) {
  g_havePending.store(false);
  if (path == nullptr || std::strlen(path) >= sizeof g_pendingPath) return;
  std::strcpy(g_pendingPath, path);
  g_havePending.store(true);
}

}  // namespace ipmcli::interrupt
