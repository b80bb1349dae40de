// An output file that appears only when it is complete: the picture is
// written to a temporary file beside the target (".name.ipmhost-XXXXXX.ext",
// created exclusively) and renamed over the target by Commit(). Until then
// an existing file of the target's name is never touched, and a failed or
// cancelled run removes the temporary file.
#pragma once

#include <string>

namespace ipmcli {

class AtomicOutput {
 public:
  // Creates the temporary file; throws CliError naming `target` when its
  // folder does not exist or is not writable, or `target` is a folder.
  explicit AtomicOutput(const std::string& target);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& Target() const { return target_; }

  // Renames the temporary file into place.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace ipmcli
