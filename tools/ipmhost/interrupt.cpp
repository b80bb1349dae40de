#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "cli_error.h"

namespace ipmhost::interrupt {
namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_stages{0};
bool g_stderrIsTerminal = false;

// The pending files: a slot is free (0), being filled (1) or holds a path
// the handler may remove (2).
constexpr int kPendingSlots = 16;
struct PendingSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
PendingSlot g_pending[kPendingSlots];

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// Only async-signal-safe calls from here to the handlers' end.
void RemovePendingFiles() {
  for (PendingSlot& slot : g_pending) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

void Say(const char* text) {
  if (g_stderrIsTerminal) {
    // Over the progress line, if one is shown.
    const char clear[] = "\r\033[K";
    (void)!::write(STDERR_FILENO, clear, sizeof clear - 1);
  }
  (void)!::write(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void EndNow(int status) {
  RemovePendingFiles();
  if (status == kExitCancelled) Say("ipmhost: cancelled\n");
  ::_exit(status);
}

void OnInterrupt(int) {
  if (g_requested.exchange(true) || g_stages.load() == 0) EndNow(kExitCancelled);
  ::alarm(kGraceSeconds);
}

// The grace after a Ctrl-C is over, and the work has not stopped.
void OnGraceOver(int) { EndNow(kExitCancelled); }

// SIGTERM and SIGHUP end the program at once, as they would anyway, but
// without leaving a temporary file behind.
void OnTermination(int signal) { EndNow(128 + signal); }

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void Install() {
  g_stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  Handle(SIGINT, OnInterrupt);
  Handle(SIGALRM, OnGraceOver);
  Handle(SIGTERM, OnTermination);
  Handle(SIGHUP, OnTermination);
  ::signal(SIGXFSZ, SIG_IGN);
}

std::atomic<bool>& Flag() { return g_requested; }

int AddPendingFile(const char* path) {
  if (path == nullptr || std::strlen(path) >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    int free = 0;
    if (!g_pending[i].state.compare_exchange_strong(free, 1)) continue;
    std::strcpy(g_pending[i].path, path);
    g_pending[i].state.store(2);
    return i;
  }
  return -1;
}

void DropPendingFile(int handle) {
  if (handle >= 0 && handle < kPendingSlots) g_pending[handle].state.store(0);
}

CancellableStage::CancellableStage() { ++g_stages; }
CancellableStage::~CancellableStage() { --g_stages; }

}  // namespace ipmhost::interrupt
