#include "apply_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "cli_error.h"
#include "file_format.h"

namespace ipmhost {

namespace fs = std::filesystem;

std::vector<std::string> PicturesInFolder(const std::string& folder) {
  std::vector<std::string> pictures;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !HasPictureExtension(name) || it->is_directory(error)) continue;
    pictures.push_back(it->path().string());
  }
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

namespace {

// What makes two names the same file.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;  // symbolic links and "." and ".." resolved as far as the path exists
};

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error).lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  identity.resolved = (error ? absolute : resolved).string();
  return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

// The first of `files` that is the same file as `file`, or null.
const std::string* FirstSame(const FileIdentity& file, const std::vector<FileIdentity>& identities,
                             const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < identities.size(); ++i) {
    if (SameFile(file, identities[i])) return &files[i];
  }
  return nullptr;
}

void CheckExtraOutputs(const std::vector<ExtraOutput>& extras, const std::vector<std::string>& inputs,
                       const std::vector<std::string>& outputs) {
  std::vector<FileIdentity> inputIdentities;
  for (const std::string& input : inputs) inputIdentities.push_back(IdentityOf(input));
  std::vector<FileIdentity> outputIdentities;
  for (const std::string& output : outputs) outputIdentities.push_back(IdentityOf(output));
  std::vector<FileIdentity> extraIdentities;
  std::vector<std::string> extraPaths;
  for (const ExtraOutput& extra : extras) {
    if (extra.path.empty()) continue;
    const FileIdentity file = IdentityOf(extra.path);
    const std::string named = extra.option + " " + extra.path;
    if (const std::string* input = FirstSame(file, inputIdentities, inputs)) {
      throw CliError(named + " would replace the input " + *input + "; choose another name", kExitUsage);
    }
    if (const std::string* output = FirstSame(file, outputIdentities, outputs)) {
      throw CliError(named + " is the output " + *output + " too; choose another name", kExitUsage);
    }
    for (std::size_t i = 0; i < extraPaths.size(); ++i) {
      if (SameFile(file, extraIdentities[i])) {
        throw CliError(named + " is also written as " + extraPaths[i] + "; choose another name", kExitUsage);
      }
    }
    extraIdentities.push_back(file);
    extraPaths.push_back(named);
  }
}

}  // namespace

std::vector<ApplyJob> PlanJobs(const std::vector<std::string>& files, const std::string& outDir,
                               const std::vector<ExtraOutput>& extras) {
  if (outDir.empty()) {
    if (files.size() != 2) {
      throw CliError("apply takes FILTER INPUT OUTPUT, or FILTER INPUT... --out-dir DIR (got " +
                         std::to_string(files.size()) + " file name" + (files.size() == 1 ? "" : "s") + ")",
                     kExitUsage);
    }
    std::error_code error;
    if (fs::is_directory(files[0], error)) {
      throw CliError(files[0] + ": is a folder; use --out-dir DIR to filter the pictures in it", kExitUsage);
    }
    if (SameFile(IdentityOf(files[0]), IdentityOf(files[1]))) {
      throw CliError(files[1] + ": the output would replace the input " + files[0] + "; choose another name",
                     kExitUsage);
    }
    CheckExtraOutputs(extras, {files[0]}, {files[1]});
    return {ApplyJob{files[0], files[1], {}, false}};
  }
  std::vector<std::string> inputs;
  std::vector<bool> inFolder;
  for (const std::string& file : files) {
    std::error_code error;
    if (fs::is_directory(file, error)) {
      const std::vector<std::string> pictures = PicturesInFolder(file);
      if (pictures.empty()) {
        inputs.push_back(file);  // reported as a bad input below
        inFolder.push_back(false);
      }
      inputs.insert(inputs.end(), pictures.begin(), pictures.end());
      inFolder.insert(inFolder.end(), pictures.size(), true);
    } else {
      inputs.push_back(file);
      inFolder.push_back(false);
    }
  }
  std::vector<FileIdentity> inputIdentities;
  for (const std::string& input : inputs) inputIdentities.push_back(IdentityOf(input));
  std::vector<ApplyJob> jobs;
  std::vector<std::string> outputs;
  std::vector<FileIdentity> outputIdentities;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    ApplyJob job{input, (fs::path(outDir) / fs::path(input).filename()).string(), {}, inFolder[i]};
    const FileIdentity output = IdentityOf(job.output);
    std::error_code error;
    if (fs::is_directory(input, error)) {
      job.problem = input + ": the folder holds no .jpg, .png, .tif, .pgm, .ppm or .pnm pictures";
    } else if (const std::string* replaced = FirstSame(output, inputIdentities, inputs)) {
      job.problem = input + ": the output " + job.output + " would replace the input" +
                    (*replaced == input ? "" : " " + *replaced) + "; choose another --out-dir";
    } else if (FirstSame(output, outputIdentities, outputs) != nullptr) {
      job.problem = input + ": another input already writes " + job.output;
    } else {
      outputs.push_back(job.output);
      outputIdentities.push_back(output);
    }
    jobs.push_back(std::move(job));
  }
  CheckExtraOutputs(extras, inputs, outputs);
  return jobs;
}

}  // namespace ipmhost
