// Errors ipmhost reports to the user: one line of text and the exit status
// the program ends with.
#pragma once

#include <stdexcept>
#include <string>

namespace ipmcli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailure = 1,    // a file, a module or a render failed
  kExitUsage = 2,      // the command line asked for something impossible
  kExitCancelled = 130 // interrupted by Ctrl-C (128 + SIGINT, as shells report it)
};

class CliError : public std::runtime_error {
 public:
  explicit CliError(const std::string& message, int status = kExitFailure)
      : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// Thrown when a render noticed Ctrl-C; carries no message of its own.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace ipmcli
