#include "apply_jobs.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli_error.h"
#include "file_format.h"

namespace ipmcli {
namespace {

namespace fs = std::filesystem;

// The pictures of a folder, by name; hidden files (our own temporaries
// among them) are left out.
std::vector<std::string> PicturesIn(const fs::path& folder) {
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

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

}  // namespace

std::vector<ApplyJob> PlanJobs(const std::vector<std::string>& files, const std::string& outDir) {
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
    return {ApplyJob{files[0], files[1], {}}};
  }
  std::vector<std::string> inputs;
  for (const std::string& file : files) {
    std::error_code error;
    if (fs::is_directory(file, error)) {
      const std::vector<std::string> pictures = PicturesIn(file);
      if (pictures.empty()) {
        inputs.push_back(file);  // reported as a bad input below
      }
      inputs.insert(inputs.end(), pictures.begin(), pictures.end());
    } else {
      inputs.push_back(file);
    }
  }
  std::vector<ApplyJob> jobs;
  std::set<std::string> outputs;
  for (const std::string& input : inputs) {
    ApplyJob job{input, (fs::path(outDir) / fs::path(input).filename()).string(), {}};
    std::error_code error;
    if (fs::is_directory(input, error)) {
      job.problem = input + ": the folder holds no .jpg, .png, .tif, .pgm, .ppm or .pnm pictures";
    } else if (SameFile(input, job.output)) {
      job.problem = input + ": the output " + job.output + " would replace the input; choose another --out-dir";
    } else if (!outputs.insert(job.output).second) {
      job.problem = input + ": another input already writes " + job.output;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace ipmcli
