// Which file becomes which: INPUT OUTPUT, or every input (folders expanded
// to their pictures) under its own name in the --out-dir folder. Every file
// a run writes (each output, the histogram, the saved preset) must be
// another file than every input and than each other: the same file by device and inode, or, for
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

// A file the run writes beside the outputs, and the option that names it.
struct ExtraOutput {
  std::string option;  // "--histogram"
  std::string path;    // empty: not asked for
};

// The pictures of a folder (the extensions FormatForPath accepts), by
// name; hidden files (our own temporaries among them) are left out.
std::vector<std::string> PicturesInFolder(const std::string& folder);

// Throws a usage CliError for a command line that names no job at all
// (e.g. three files without --out-dir), and for one whose written files
// collide: INPUT OUTPUT of the same file, an extra output that is an input,
// an output or another extra output. In a batch, an output that would
// replace an input or another output goes into that job's problem, and the
// others are done.
std::vector<ApplyJob> PlanJobs(const std::vector<std::string>& files, const std::string& outDir,
                               const std::vector<ExtraOutput>& extras);

}  // namespace ipmhost
