/*
 * Plans a run by reading the file system, without writing to it. PlanJobs checks the options, then
 * either hands a plain pair to PlanPair or expands folders into FoundInput entries and derives an
 * output for each one not skipped. Trouble with a single file is noted in its job, as a skip
 * reason or a problem, while a command line that could overwrite an input or contradicts itself
 * throws. Files are compared through FileIdentity rather than by spelling. A batch identifies its
 * inputs before judging the first output, and checks the extra outputs last, against the finished
 * lists.
 */
#include "apply_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli_error.h"
#include "file_format.h"

namespace ipmhost {

namespace fs = std::filesystem;

namespace {

// Picture formats a photographer's folder may hold that ipmhost does not
// read: named as such, not as "not a picture".
bool IsOtherPictureFormat(const fs::path& path) {
  std::string extension = path.extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char may hold in a non-ASCII name.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* other : {".gif", ".webp", ".heic", ".heif", ".avif", ".jxl", ".bmp", ".psd", ".dng", ".cr2",
                            ".cr3", ".nef", ".arw", ".orf", ".raf", ".rw2", ".jp2", ".exr", ".svg"}) {
    if (extension == other) return true;
  }
  return false;
}

struct FoundInput {
  std::string path;
  fs::path subFolder;  // below the folder named on the command line, mirrored under --out-dir
  bool inFolder = false;
  // Empty for an input to process; otherwise the reason, which PlanJobs copies into the job.
  std::string skipped;
};

// The pictures of a folder, by name, and the other entries as skipped ones
// (with --recursive, sub-folders are entered instead); hidden files (our
// own temporaries among them) are left out without a word.
void CollectFolder(const fs::path& folder, const fs::path& below, bool recursive, std::vector<FoundInput>* found) {
  // Gathered and sorted before use because directory_iterator promises no order; the order decides
  // which of two inputs wanting the same output gets it.
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.') entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    std::error_code kind;
    // symlink_status does not follow links, so a link to a folder is never entered and a link back
    // to a parent cannot make the recursion endless.
    if (fs::is_directory(fs::symlink_status(entry, kind))) {
      if (recursive) {
        // `below` grows by one name per level: for in/a/b under the named folder in, it is a/b.
        CollectFolder(entry, below / entry.filename(), recursive, found);
      } else {
        found->push_back({entry.string(), below, true, "a folder (--recursive enters sub-folders)"});
      }
    } else if (HasPictureExtension(entry.string())) {
      found->push_back({entry.string(), below, true, {}});
    } else {
      found->push_back({entry.string(), below, true, IsOtherPictureFormat(entry) ? "unsupported format" : "not a picture"});
    }
  }
}

}  // namespace

std::vector<std::string> PicturesInFolder(const std::string& folder) {
  std::vector<FoundInput> found;
  CollectFolder(folder, {}, false, &found);
  std::vector<std::string> pictures;
  for (const FoundInput& entry : found) {
    if (entry.skipped.empty()) pictures.push_back(entry.path);
  }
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

// stat follows symbolic links, so a link and the file it names get the same device and inode.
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
  // Resolves the part that exists and appends the rest, so a file not yet made has one identity
  // through a linked folder and through the real one. If that fails, the normalised absolute path
  // serves.
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  identity.resolved = (error ? absolute : resolved).string();
  return identity;
}

// Device and inode decide when both files exist, which also catches two hard links with unrelated
// paths. Otherwise at least one has no inode to compare, and the resolved paths decide.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

// The first of `files` that is the same file as `file`, or null.
const std::string* FirstSame(const FileIdentity& file, const std::vector<FileIdentity>& identities,
                             const std::vector<std::string>& files) {
  // identities[i] must describe files[i], so callers fill both vectors in step. The result points
  // into `files` and lasts only until that vector changes.
  for (std::size_t i = 0; i < identities.size(); ++i) {
    if (SameFile(file, identities[i])) return &files[i];
  }
  return nullptr;
}

// Each extra is compared with the inputs, the outputs and the extras accepted before it; the first
// collision throws. Paths are stored with their option, so the message can name both sides.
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

void CheckOptions(const JobRequest& request) {
  auto refuse = [](const std::string& why) { throw CliError(why, kExitUsage); };
  if (request.inPlace && !request.outDir.empty()) refuse("--in-place replaces the inputs; --out-dir writes elsewhere: give one");
  if (request.inPlace && request.noClobber) refuse("--in-place replaces the inputs; --no-clobber keeps them: give one");
  if (request.inPlace && (!request.suffix.empty() || !request.format.empty())) {
    refuse("--in-place keeps each input's name; --suffix and --format make new ones: give one");
  }
  if (!request.format.empty()) FormatForPath("picture." + request.format);  // refuses an unknown one
  // A '/' would turn the end of the stem into a folder name and move the output elsewhere.
  if (request.suffix.find('/') != std::string::npos) refuse("--suffix " + request.suffix + ": a suffix holds no '/'");
  // Batch() is also true for --in-place, --suffix or --format alone, so --recursive passes with
  // any of these.
  if (request.recursive && !request.Batch()) refuse("--recursive enters folders of a batch: give --out-dir DIR");
}

// The output of `found` in a batch.
std::string BatchOutput(const JobRequest& request, const FoundInput& found) {
  const fs::path input(found.path);
  if (request.inPlace) {
    // Through a symbolic link: the file it names is replaced, not the link.
    std::error_code error;
    const fs::path target = fs::canonical(input, error);
    return error ? found.path : target.string();
  }
  const fs::path folder = request.outDir.empty() ? input.parent_path() : fs::path(request.outDir) / found.subFolder;
  const std::string extension = request.format.empty() ? input.extension().string() : "." + request.format;
  // With --out-dir out, --suffix -bw and --format jpg, in/a/cat.png found below in becomes
  // out/a/cat-bw.jpg. Only the last extension is dropped: cat.v2.png keeps the stem cat.v2.
  return (folder / (input.stem().string() + request.suffix + extension)).string();
}

std::vector<ApplyJob> PlanPair(const JobRequest& request) {
  const std::vector<std::string>& files = request.files;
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
    throw CliError(files[1] + ": the output would replace the input " + files[0] +
                       "; choose another name",
                   kExitUsage);
  }
  CheckExtraOutputs(request.extras, {files[0]}, {files[1]});
  ApplyJob job{files[0], files[1], {}, {}, false};
  struct stat info {};
  // lstat sees the name itself, so even a dangling symbolic link counts as existing. The job is
  // still returned, carrying its reason.
  if (request.noClobber && ::lstat(files[1].c_str(), &info) == 0) job.skipped = "exists, kept (--no-clobber)";
  return {job};
}

}  // namespace

std::vector<ApplyJob> PlanJobs(const JobRequest& request) {
  CheckOptions(request);
  if (!request.Batch()) return PlanPair(request);
  std::vector<FoundInput> found;
  for (const std::string& file : request.files) {
    std::error_code error;
    if (fs::is_directory(file, error)) {
      const std::size_t before = found.size();
      CollectFolder(file, {}, request.recursive, &found);
      // Nothing added means not even a skipped entry, as in a folder with only hidden files. The
      // folder itself is then listed, so that it doesn't vanish from the plan.
      if (found.size() == before) found.push_back({file, {}, false, "the folder holds no pictures"});
    } else {
      // A file named directly is taken whatever its extension; the check on the output's extension
      // below still applies.
      found.push_back({file, {}, false, {}});
    }
  }
  // Completed before any output is judged, since an output may hit a later input: with --suffix
  // -x, a.png would write over a-x.png given after it.
  std::vector<std::string> inputs;
  std::vector<FileIdentity> inputIdentities;
  for (const FoundInput& input : found) {
    if (!input.skipped.empty()) continue;
    inputs.push_back(input.path);
    inputIdentities.push_back(IdentityOf(input.path));
  }
  std::vector<ApplyJob> jobs;
  std::vector<std::string> outputs;
  std::vector<FileIdentity> outputIdentities;
  for (const FoundInput& input : found) {
    ApplyJob job{input.path, {}, {}, input.skipped, input.inFolder};
    if (!job.skipped.empty()) {
      jobs.push_back(std::move(job));
      continue;
    }
    job.output = BatchOutput(request, input);
    const FileIdentity output = IdentityOf(job.output);
    const FileIdentity self = IdentityOf(job.input);
    if (request.inPlace) {
      struct stat info {};
      // stat follows links, so a link to a regular file passes; a missing file, a folder or a
      // device ends the whole plan.
      if (::stat(job.input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw CliError(job.input + ": --in-place replaces regular files only", kExitUsage);
      }
    }
    const std::string* replaced = FirstSame(output, inputIdentities, inputs);
    // In place, an output matches its own input by design, so only a match with itself is let
    // through.
    if (replaced != nullptr && !(request.inPlace && SameFile(self, output))) {
      throw CliError(job.input + ": the output " + job.output + " would replace the input" +
                         (*replaced == job.input ? "" : " " + *replaced) +
                         "; choose another --out-dir, --suffix or --format, or --in-place to replace it",
                     kExitUsage);
    }
    struct stat info {};
    if (!HasPictureExtension(job.output)) {
      job.problem = job.input + ": the output " + job.output + " has no picture format's extension; give --format";
    } else if (FirstSame(output, outputIdentities, outputs) != nullptr) {
      // With --out-dir and --format jpg, a.png and a.tif both lead to a.jpg: the first keeps the
      // name, the second gets the problem and the rest of the batch goes on.
      job.problem = job.input + ": another input already writes " + job.output;
    } else {
      // Recorded before the --no-clobber test, so a kept file still claims its name against later
      // inputs and extra outputs.
      outputs.push_back(job.output);
      outputIdentities.push_back(output);
      if (request.noClobber && ::lstat(job.output.c_str(), &info) == 0) job.skipped = "exists, kept (--no-clobber)";
    }
    jobs.push_back(std::move(job));
  }
  CheckExtraOutputs(request.extras, inputs, outputs);
  return jobs;
}

}  // namespace ipmhost
