// Errors ipmhost reports to the user: one line of text and the exit status
// the program ends with.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ipmhost {

// The text on one line, whatever it quotes: a control character that a
// user typed or a file name holds (a newline, an escape) is shown as \n or
// \xHH instead of breaking the line or reaching the terminal.
inline std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += "0123456789abcdef"[byte >> 4];
      line += "0123456789abcdef"[byte & 15];
    } else {
      line += c;
    }
  }
  return line;
}

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailure = 1,    // a file, a module or a render failed
  kExitUsage = 2,      // the command line asked for something impossible
  kExitCancelled = 130 // interrupted by Ctrl-C (128 + SIGINT, as shells report it)
};

class CliError : public std::runtime_error {
 public:
  explicit CliError(const std::string& message, int status = kExitFailure)
      : std::runtime_error(OneLine(message)), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// Sends what was printed to standard output on; throws CliError when it
// cannot be written (a full disk, a closed pipe).
inline void FlushStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw CliError(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

// Thrown when a render noticed Ctrl-C; carries no message of its own.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace ipmhost
