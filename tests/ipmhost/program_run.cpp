/*
 * Runs a program in a forked child and collects its exit status and what it wrote. RunIpmhost
 * opens the capture files, and a pseudo-terminal if asked, and builds the arguments and
 * environment before the fork, because the child may not allocate memory; StartProgram then only
 * redirects, sets limits and executes. The parent closes its copies of the descriptors, sends the
 * interrupt if one is due, drains the terminal and only then waits for the child. The capture
 * files are read after that and removed. The small builders each return conditions with one field
 * set.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ipmtest {
namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the caller's shell may set that would change what the program finds
// or how the filters run.
bool Isolated(const std::string& name) { return name == "IPM_MODULE_PATH" || name == "PHOTARIS_IMPLSEL"; }

std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Cut at the first equals sign only, so a value may hold more of them.
    const std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0 && !Isolated(name)) merged.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    // An empty value removes the variable instead of setting it to nothing. The isolated names are
    // dropped only from the inherited entries, so a test can still set them here.
    if (!value.empty()) merged.push_back(name + "=" + value);
  }
  return merged;
}

// The pointers lead into the strings given, which must outlive them and stay unchanged; execve
// needs the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

RunConditions Limited(int resource, rlim_t value) {
  RunConditions conditions;
  conditions.limits = {{resource, value}};
  return conditions;
}

RunConditions CtrlCAfter(int milliseconds) {
  RunConditions conditions;
  conditions.interruptAfterMs = milliseconds;
  return conditions;
}

RunConditions OutputInto(const std::string& file) {
  RunConditions conditions;
  conditions.standardOutput = file;
  return conditions;
}

RunConditions OnATerminal() {
  RunConditions conditions;
  conditions.terminal = true;
  return conditions;
}

std::string IpmhostProgram() { return IPMHOST_PROGRAM; }
std::string BuildModuleFolder() { return IPM_MODULE_FOLDER; }
std::string SampleFolder() { return SAMPLE_FOLDER; }

namespace {

// The child's side, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartProgram(char** argv, char** envp, int outFd, int errFd, const RunConditions& conditions) {
  const int in = ::open("/dev/null", O_RDONLY);
  if (in >= 0) ::dup2(in, STDIN_FILENO);
  ::dup2(outFd, STDOUT_FILENO);
  ::dup2(errFd, STDERR_FILENO);
  for (const auto& [resource, value] : conditions.limits) {
    // With the hard limit as low as the soft one, an unprivileged program cannot raise it again.
    const struct rlimit limit {value, value};
    ::setrlimit(resource, &limit);
  }
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// Everything a terminal's master side gets, until the program ends.
std::string ReadTerminal(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the program has closed its side
    text.append(buffer, std::size_t(got));
  }
  return text;
}

}  // namespace

ProgramRun RunIpmhost(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment, const RunConditions& conditions) {
  // mkstemp writes the final name over the X's, so these are writable arrays, and the same names
  // serve for reading and unlinking at the end.
  char outPath[] = "/tmp/ipmhost-test-out-XXXXXX";
  char errPath[] = "/tmp/ipmhost-test-err-XXXXXX";
  int outFd = ::mkstemp(outPath);
  int errFd = ::mkstemp(errPath);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot create capture files");
  if (!conditions.standardOutput.empty()) {
    ::close(outFd);
    outFd = ::open(conditions.standardOutput.c_str(), O_WRONLY);
    if (outFd < 0) throw std::runtime_error("cannot open " + conditions.standardOutput);
  }
  int master = -1;
  if (conditions.terminal) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's own controlling
    // terminal.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no terminal");
    ::close(errFd);
    errFd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (errFd < 0) throw std::runtime_error("cannot open the terminal");
    struct termios settings {};
    // As written: no newline turned into carriage return and newline.
    if (::tcgetattr(errFd, &settings) == 0) {
      settings.c_oflag &= ~tcflag_t(OPOST);
      ::tcsetattr(errFd, TCSANOW, &settings);
    }
  }

  std::vector<std::string> argv{conditions.program.empty() ? IpmhostProgram() : conditions.program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = MergedEnvironment(environment);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);

  const pid_t pid = ::fork();
  if (pid == 0) StartProgram(argvPointers.data(), envpPointers.data(), outFd, errFd, conditions);
  ::close(outFd);
  ::close(errFd);

  ProgramRun run;
  if (pid > 0) {
    std::string terminal;
    if (conditions.interruptAfterMs >= 0) {
      // If the program has already ended, it has not been waited for yet, so its pid cannot belong
      // to another process and the signal does nothing.
      std::this_thread::sleep_for(std::chrono::milliseconds(conditions.interruptAfterMs));
      ::kill(pid, SIGINT);
    }
    // Read before waiting: a program that filled the terminal's buffer would block on its write
    // and never exit. The reading ends because the parent has closed its own copy of the program's
    // side.
    if (master >= 0) terminal = ReadTerminal(master);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A program ended by SIGINT, signal 2, gives 130, while one that catches it and exits gives
    // its own status.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.err = terminal;
  } else {
    run.err = std::string("cannot start ipmhost: ") + std::strerror(errno);
  }
  if (master >= 0) ::close(master);
  if (conditions.standardOutput.empty()) run.out = ReadWhole(outPath);
  // With a terminal this file stays empty and adds nothing; without one, the text before it is
  // empty unless the fork failed.
  run.err += ReadWhole(errPath);
  ::unlink(outPath);
  ::unlink(errPath);
  return run;
}

}  // namespace ipmtest
