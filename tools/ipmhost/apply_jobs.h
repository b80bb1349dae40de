// Which file becomes which: INPUT OUTPUT, or every input (folders expanded
// to their pictures) under its own name in the --out-dir folder. Every file
// a run writes (each output, the histogram) must be another file than every
// input and than each other: the same file by device and inode, or, for
// files not there yet, the same path once resolved.
#pragma once

#include <string>
#include <vector>

namespace ipmhost {

struct ApplyJob {
  std::string input;
  std::string output;
  std::string problem;      // set when this job must be reported instead of run
  bool foundInFolder = false;  // an input found in a folder, not named itself
};

// Throws a usage CliError for a command line that names no job at all
// (e.g. three files without --out-dir), and for one whose written files
// collide: INPUT OUTPUT of the same file, a --histogram that is an input or
// an output. In a batch, an output that would replace an input or another
// output goes into that job's problem, and the others are done.
std::vector<ApplyJob> PlanJobs(const std::vector<std::string>& files, const std::string& outDir,
                               const std::string& histogram);

}  // namespace ipmhost
