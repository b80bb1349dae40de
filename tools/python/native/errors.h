// The package's exceptions and the one place where the program's errors
// become them. Work done without the GIL keeps its failure as a Failure
// value; it is raised once the GIL is held again.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "cli_error.h"
#include "host/embed/filter_host.h"

namespace vivetone {

namespace py = pybind11;

enum class FailureKind {
  kNone,
  kUsage,      // a bad name or value: vivetone.UsageError, a ValueError
  kFile,       // a file that cannot be read or written: vivetone.FileError, an OSError
  kFilter,     // a module or render that failed: vivetone.FilterError
  kCancelled,  // the cancel token or Ctrl-C: vivetone.Cancelled
  kMemory,     // MemoryError
};

struct Failure {
  FailureKind kind = FailureKind::kNone;
  std::string message;

  bool Failed() const { return kind != FailureKind::kNone; }
};

// Creates vivetone.Error and its subclasses in `module`.
void DefineExceptions(py::module_& module);

// Raises the exception of `failure` (the GIL held).
[[noreturn]] void Raise(const Failure& failure);

// What ipmhost would say of `error`: a refused command line is a usage
// error, any other error a failure of kind `otherwise`.
Failure FailureOf(const ipmhost::CliError& error, FailureKind otherwise);

// A Status of the embedding interface; `context` goes before its message
// ("filter \"Skylight Filter\"").
Failure FailureOf(const ipm::embed::Status& status, const std::string& context);

// Runs `work`, turning whatever it throws into a Failure (for work done
// without the GIL, where no Python exception may be raised).
template <class Work>
Failure Catching(FailureKind otherwise, Work&& work) {
  try {
    return work();
  } catch (const ipmhost::CliError& error) {
    return FailureOf(error, otherwise);
  } catch (const ipmhost::Cancelled&) {
    return {FailureKind::kCancelled, "cancelled"};
  } catch (const std::bad_alloc&) {
    return {FailureKind::kMemory, "not enough memory"};
  } catch (const std::exception& error) {
    return {otherwise, ipmhost::OneLine(error.what())};
  }
}

// Raises the failure of work done with the GIL held, too.
template <class Work>
auto Checked(FailureKind otherwise, Work&& work) -> decltype(work()) {
  Failure failure;
  try {
    return work();
  } catch (const ipmhost::CliError& error) {
    failure = FailureOf(error, otherwise);
  } catch (const ipmhost::Cancelled&) {
    failure = {FailureKind::kCancelled, "cancelled"};
  }
  Raise(failure);
}

}  // namespace vivetone
