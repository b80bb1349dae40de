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

// Only async-signal-safe calls in the handlers.
void RemovePendingFile() {
  if (g_havePending.load()) ::unlink(g_pendingPath);
}

void OnInterrupt(int) {
  if (!g_requested.exchange(true)) return;
  RemovePendingFile();
  ::_exit(kExitCancelled);
}

// SIGTERM and SIGHUP end the program at once, as they would anyway, but
// without leaving a temporary file behind.
void OnTermination(int signal) {
  RemovePendingFile();
  ::_exit(128 + signal);
}

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

}  // namespace

void Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnTermination;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

std::atomic<bool>& Flag() { return g_requested; }

void SetPendingFile(const char* path) {
  g_havePending.store(false);
  if (path == nullptr || std::strlen(path) >= sizeof g_pendingPath) return;
  std::strcpy(g_pendingPath, path);
  g_havePending.store(true);
}

}  // namespace ipmcli::interrupt
