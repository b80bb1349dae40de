// Runs the real ipmhost binary with an argument list (no shell), capturing
// its exit status, standard output and standard error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ipmtest {

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// The program gets the test's environment without IPM_MODULE_PATH and
// PHOTARIS_IMPLSEL; `environment` entries replace or add variables.
ProgramRun RunIpmhost(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {});

// The program's path and the folders the build provides.
std::string IpmhostProgram();
std::string BuildModuleFolder();
std::string SampleFolder();

}  // namespace ipmtest
