#include "file_apply.h"

#include <mutex>

#include "apply_jobs.h"
#include "atomic_output.h"
#include "file_format.h"
#include "input_file.h"
#include "progress.h"
#include "render_picture.h"
#include "vips_support.h"

namespace vivetone {
namespace {

constexpr int kMaxThreads = 1024;

// The file pipeline keeps per-process state of its own (the memory
// reserve, the folders cleaned of stale temporaries): one file at a time
// in a process, each with all its render threads.
std::mutex g_fileLock;

}  // namespace

void StartVips() {
  // Once per process, and kept until it ends: shutting libvips down under
  // an interpreter that may still hold its threads is not safe.
  static std::once_flag started;
  Checked(FailureKind::kFilter, [] { std::call_once(started, [] { new ipmhost::VipsSession("vivetone"); }); });
}

void ApplyToFile(FilterHandle& filter, const std::string& input, const std::string& output,
                 const FileOptions& options, const CancelToken* cancel) {
  if (options.threads < 0 || options.threads > kMaxThreads) {
    Raise({FailureKind::kUsage,
           "threads=" + std::to_string(options.threads) + ": takes 0 (one per core) to " + std::to_string(kMaxThreads)});
  }
  if (options.jpegQuality < 1 || options.jpegQuality > 100) {
    Raise({FailureKind::kUsage, "quality=" + std::to_string(options.jpegQuality) + ": takes 1..100"});
  }
  // Refused as ipmhost refuses its command line: an output that is the
  // input, an extension of no format.
  Checked(FailureKind::kUsage, [&] {
    ipmhost::JobRequest request;
    request.files = {input, output};
    const std::vector<ipmhost::ApplyJob> jobs = ipmhost::PlanJobs(request);
    ipmhost::FormatForPath(jobs.front().output);
  });
  StartVips();

  ipmhost::RenderSettings settings;
  settings.threads = options.threads;
  settings.save.jpegQuality = options.jpegQuality;
  settings.save.stripMetadata = options.strip;
  std::atomic<bool> stop{false};
  settings.cancel = &stop;
  RunWithoutGil(
      [&] {
        return Catching(FailureKind::kFile, [&] {
          const std::lock_guard<std::mutex> fileLock(g_fileLock);
          const std::lock_guard<std::mutex> lock(filter.Lock());
          ipmhost::ProgressBar progress(false);
          ipmhost::OutputFolder folder(output);
          ipmhost::OutputSet outputs;
          ipmhost::AtomicOutput& target = outputs.Add(output);
          ipmhost::RenderPictureFile(filter.Session(), ipmhost::InputFile::Open(input, options.namedInput), target, settings,
                                     progress);
          outputs.CommitAll();
          folder.Keep();
          return Failure{};
        });
      },
      cancel, stop);
}

std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir) {
  std::vector<PlannedFile> planned;
  ipmhost::JobRequest request;
  request.files = inputs;
  request.outDir = outDir;
  for (const ipmhost::ApplyJob& job : ipmhost::PlanJobs(request)) {
    planned.push_back({job.input, job.output, job.problem, job.skipped, job.foundInFolder});
  }
  return planned;
}

}  // namespace vivetone
