// Which file becomes which: INPUT OUTPUT, or every input (folders expanded
// to their pictures) under its own name in the --out-dir folder.
#pragma once

#include <string>
#include <vector>

namespace ipmcli {

struct ApplyJob {
  std::string input;
  std::string output;
  std::string problem;  // set when this job must be reported instead of run
};

// Throws a usage CliError for a command line that names no job at all
// (e.g. three files without --out-dir). Per-file problems (an input that
// would overwrite itself, two inputs of the same name) go into the job.
std::vector<ApplyJob> PlanJobs(const std::vector<std::string>& files, const std::string& outDir);

}  // namespace ipmcli
