// Output files that appear only when they are complete: each is written to
// a temporary file beside its target, ".name.ipmhost-PID-XXXXXX.ext"
// (created exclusively; the name shortened where the folder's limit on
// names needs it), and renamed over the target when the run commits. Until
// then an existing file of the target's name is never touched, and a
// failed or cancelled run removes the temporary files.
//
// A run that writes several files (a picture and its histogram) commits
// them together, once all are complete: either all replace their targets,
// or none does.
#pragma once

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "cli_error.h"

namespace ipmhost {

// A target that appeared while its run kept existing files (--no-clobber).
class OutputExists : public CliError {
 public:
  explicit OutputExists(const std::string& target) : CliError(target + ": exists, kept") {}
};

class AtomicOutput {
 public:
  // Creates the temporary file; throws CliError naming `target` when its
  // folder does not exist or is not writable, or `target` is a folder. The
  // first output made in a folder removes the folder's temporary files that
  // are older than a day and whose process is gone (left by a SIGKILL).
  explicit AtomicOutput(const std::string& target);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& Target() const { return target_; }

  // Renames the temporary file into place (for a run of one file); with
  // `replaceExisting` false, throws OutputExists when the target is there
  // by then, leaving it as it is.
  void Commit(bool replaceExisting = true);

 private:
  friend class OutputSet;

  std::string target_;
  std::string temporary_;
  int pendingHandle_ = -1;
  bool committed_ = false;
};

// The outputs of one run, committed together.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // A new output of the run (see AtomicOutput's constructor).
  AtomicOutput& Add(const std::string& target);

  // Renames every temporary file over its target. Should one rename fail,
  // the targets renamed before it get their earlier files back (kept as
  // hard links meanwhile, where the file system has them) and CliError
  // names the one that failed. With `replaceExisting` false, a target that
  // exists by then is kept (OutputExists) and none is replaced.
  void CommitAll(bool replaceExisting = true);

 private:
  std::list<AtomicOutput> outputs_;
};

// The folders an output goes into, made when missing, and removed again
// (those this made) unless the output is committed: a failed run leaves
// nothing.
class OutputFolder {
 public:
  explicit OutputFolder(const std::string& output);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  void Keep() { made_.clear(); }

 private:
  std::vector<std::filesystem::path> made_;  // the deepest first
};

}  // namespace ipmhost
