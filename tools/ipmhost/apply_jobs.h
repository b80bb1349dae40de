// Which file becomes which: INPUT OUTPUT, or, in a batch, every input
// (folders expanded to their pictures, with --recursive their sub-folders
// too, mirrored) under its own name, shaped by --suffix and --format, in the
// --out-dir folder or beside itself. An original is never lost: every file
// a run writes (each output, the histogram, the saved preset) must be
// another file than every input and than each other (the same file by
// device and inode, or, for files not there yet, the same path once
// resolved), unless --in-place asks for each input to be replaced by its
// result.
#pragma once

#include <string>
#include <vector>

namespace ipmhost {

struct ApplyJob {
  std::string input;
  std::string output;
  std::string problem;         // set when this job must be reported as failed instead of run
  std::string skipped;         // set when this job is left out, and why ("not a picture")
  bool foundInFolder = false;  // an input found in a folder, not named itself
};

// A file the run writes beside the outputs, and the option that names it.
struct ExtraOutput {
  std::string option;  // "--histogram"
  std::string path;    // empty: not asked for
};

struct JobRequest {
  std::vector<std::string> files;  // INPUT OUTPUT, or the inputs of a batch
  std::string outDir;              // a batch into this folder
  bool inPlace = false;            // a batch whose outputs replace their inputs
  bool noClobber = false;          // an existing output is kept, the job skipped
  bool recursive = false;          // a folder's sub-folders too
  std::string suffix;              // added to each output's stem
  std::string format;              // the outputs' extension, without the dot ("jpg")
  std::vector<ExtraOutput> extras;

  // Every file given is an input: --out-dir, --in-place, --suffix or
  // --format (the last two without --out-dir write beside the inputs).
  bool Batch() const { return !outDir.empty() || inPlace || !suffix.empty() || !format.empty(); }
};

// The pictures of a folder (the extensions FormatForPath accepts), by
// name; hidden files (our own temporaries among them) are left out.
std::vector<std::string> PicturesInFolder(const std::string& folder);

// Throws a usage CliError for a command line that names no job at all
// (e.g. three files without --out-dir), for options that contradict each
// other, and for one whose written files collide: an output that is an
// input (in any form, batch too, unless --in-place), an extra output that
// is an input, an output or another extra output. Two inputs of a batch
// that would write the same output: the second job gets a problem.
std::vector<ApplyJob> PlanJobs(const JobRequest& request);

}  // namespace ipmhost
