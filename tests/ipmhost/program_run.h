// Runs the real ipmhost binary with an argument list (no shell), capturing
// its exit status, standard output and standard error.
#pragma once

#include <sys/resource.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ipmtest {

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// What the program runs under, beyond its arguments and environment.
struct RunConditions {
  std::vector<std::pair<int, rlim_t>> limits;  // setrlimit(resource, soft and hard) in the program
  int interruptAfterMs = -1;  // one SIGINT this long after the start, as a Ctrl-C
  std::string standardOutput;  // a file for standard output instead of the capture (e.g. /dev/full)
  bool terminal = false;       // standard error is a terminal (a pseudo-terminal the run reads)
  std::string program;         // another copy of ipmhost to run (it looks for modules beside itself)
};

RunConditions Limited(int resource, rlim_t value);
RunConditions CtrlCAfter(int milliseconds);
RunConditions OutputInto(const std::string& file);
RunConditions OnATerminal();

// The program gets the test's environment without IPM_MODULE_PATH and
// PHOTARIS_IMPLSEL; `environment` entries replace or add variables.
ProgramRun RunIpmhost(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {},
                      const RunConditions& conditions = {});

// The program's path and the folders the build provides.
std::string IpmhostProgram();
std::string BuildModuleFolder();
std::string SampleFolder();

// True when the tests (and so the program) are built with a sanitizer,
// under which limits on the address space do not hold.
constexpr bool kUnderSanitizer =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace ipmtest
