/*
 * Runs one render case against one module and returns the status, the destination's hash and the
 * first failed check. RenderAndCheck sets up a new host with the case's faults, creates the
 * filter, builds both pictures and renders. Matching supported types go through RenderImage, other
 * pairs through RenderMismatched, and both fill the same kind of report. The report is judged
 * first, then CheckStatus, then the low bits of 16-bit output. Several checks rely on the
 * destination being filled with the unwritten pattern before the render.
 */
#include "fuzz/render_check.h"

#include <algorithm>
#include <memory>

#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/reference_host.h"
#include "host/render_driver.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace ipmfuzz {
namespace {

// CheckStatus demands this answer for an unsupported source type once a rectangle was rendered,
// and rejects it for a supported one.
constexpr int32_t kStatusUnsupportedSource = 83;

void Configure(ipmtest::TestHost& host, const RenderCase& c) {
  for (const ControlValue& control : c.controls) {
    // A control with neither value nor color is left alone, so the filter sees its declared
    // default.
    if (control.value) host.SetValue(control.name, *control.value);
    if (control.color) host.SetColor(control.name, (*control.color)[0], (*control.color)[1], (*control.color)[2]);
  }
  const HostFaults& f = c.faults;
  if (!f.failedParameter.empty()) host.FailParameter(f.failedParameter, f.parameterCode);
  // Passed on without a test, since false and 0 already mean no fault; the failing parameter and
  // the cancel need a test because their absence is a separate state.
  host.FailCreateImage(f.failCreateImage);
  host.FailBlur(f.blurCode);
  host.FailGetHistogram(f.failGetHistogram);
  if (f.cancelAtCall) host.CancelAtCall(*f.cancelAtCall);
}

std::unique_ptr<ipm::host::HostImage> MakeImage(int32_t type, const RenderCase& c,
                                              const ipm::host::ImageLayout& layout) {
  return ipmtest::NewImage(type, c.width, c.height, layout);
}

void FillSource(ipm::host::HostImage& image, const std::vector<uint16_t>& samples) {
  size_t next = 0;
  for (int plane = 0; plane < image.Channels(); ++plane) {
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t x = 0; x < image.Width(); ++x) {
        // Without picture bytes, a ramp that still varies from pixel to pixel.
        const uint32_t raw = samples.empty() ? uint32_t(x * 37 + y * 101 + plane * 59) * 0x9E37u
                                             : samples[next++ % samples.size()];
        // The remainder brings each sample into the image's range: with a MaxSample of 255, 300
        // becomes 44, and with 65535 a 16-bit value stays as it is.
        image.SetSample(x, y, plane, uint16_t(raw % (uint32_t(image.MaxSample()) + 1)));
      }
    }
  }
}

// The records of a type the host does not make: its images' records are
// relabelled for the render and given back their own type afterwards.
class Relabel {
 public:
  Relabel(ipm::host::HostImage& image, int32_t type)
      : record_(image.Record()), own_(record_->pixelType) {
    record_->pixelType = type;
  }
  // Restores the type when the scope ends, however it is left, so the image must outlive this
  // object.
  ~Relabel() { record_->pixelType = own_; }
  // A copy would restore the type when it died, while the original was still meant to be in force.
  Relabel(const Relabel&) = delete;
  Relabel& operator=(const Relabel&) = delete;

 private:
  // Must stay declared before own_, whose initializer reads through it; members are initialized in
  // declaration order.
  ipmImage* record_;
  int32_t own_;
};

// A pair RenderImage refuses (types that differ, or that the host does not
// make): what it does for a matching pair, without the refusal. Pictures of
// an unknown type render nothing, so no lock, pixel or work image may change.
ipm::host::RenderReport RenderMismatched(ipm::host::FilterInstance& filter, ipm::host::HostImage& source,
                                       ipm::host::HostImage& destination, const RenderCase& c) {
  ipm::host::RenderReport report;
  auto& host = static_cast<ipmtest::TestHost&>(filter.GetHost());
  const uint64_t sourceHash = source.PixelHash();
  // The host may already hold violations from before this render; only those added after this
  // count go into the report.
  const size_t violationsBefore = host.Violations().Size();
  {
    // Both labels last only for this block. The hash, guard and lock checks below therefore see
    // records that carry their storage type again.
    const Relabel sourceType(source, c.sourceType);
    const Relabel destinationType(destination, c.destinationType);
    // Prepare gets the full picture width but no rows; the real rectangles go to Render.
    ipmRenderRequest prepare{source.Record(), destination.Record(), {0, 0, c.width, 0}, c.scale};
    report.status = filter.Prepare(prepare);
    for (const ipmRect& rect : c.rects) {
      // Tested before each request, so a failed Prepare renders nothing and leaves the count at 0.
      // A request that fails is still counted: if the second of three answers 83, the count is 2
      // and the status 83.
      if (report.status != 0 || host.CancelRequested()) break;
      ipmRenderRequest request{source.Record(), destination.Record(), rect, c.scale};
      report.status = filter.Render(request);
      ++report.renderedRectangles;
    }
  }
  for (ipm::host::HostImage* image : {&source, &destination}) {
    report.openLocks += image->Locks().open;
    for (std::string& line : image->Checks()->CheckGuards()) report.guardFailures.push_back(line);
    // Judged by the type the filter was shown, not by the storage type, which is always a
    // supported one.
    if (!IsPixelType(image == &source ? c.sourceType : c.destinationType) && image->Locks().taken != 0) {
      report.problems.push_back(image->Name() + " of a type the modules do not know was locked");
    }
  }
  report.cancelled = host.CancelRequested();
  if (source.PixelHash() != sourceHash) report.problems.push_back("the render changed the source");
  if (host.LiveWorkImages() != 0) report.problems.push_back("work images not released");
  report.violations = host.Violations().Since(violationsBefore);
  return report;
}

// Every sample a 16-bit kernel wrote leaves the working scale shifted left by
// five; a sample still holding the unwritten pattern was not written.
std::string CheckLowBits(const ipm::host::HostImage& destination) {
  for (int32_t y = 0; y < destination.Height(); ++y) {
    for (int32_t x = 0; x < destination.Width(); ++x) {
      // Requests may cover only part of the picture, and the fill pattern need not have clear low
      // bits.
      if (destination.Checks()->IsUnwritten(x, y)) continue;
      for (int plane = 0; plane < destination.Channels(); ++plane) {
        // 31 masks the five lowest bits: 4096 passes, while 4100 leaves 4 and fails.
        if ((destination.Sample(x, y, plane) & 31) != 0) {
          return "16-bit output " + std::to_string(destination.Sample(x, y, plane)) + " at " +
                 std::to_string(x) + "," + std::to_string(y) + " has low bits set";
        }
      }
    }
  }
  return {};
}

// Meaningful only if FillUnwritten ran before the render; the first pixel without the pattern
// settles the answer.
bool Untouched(const ipm::host::HostImage& destination) {
  for (int32_t y = 0; y < destination.Height(); ++y) {
    for (int32_t x = 0; x < destination.Width(); ++x) {
      if (!destination.Checks()->IsUnwritten(x, y)) return false;
    }
  }
  return true;
}

bool Inside(const ipmRect& r, const RenderCase& c) {
  // The sum is taken in 64 bits because x = 1 with a width of INT32_MAX would overflow 32.
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.width <= c.width &&
         int64_t(r.y) + r.height <= c.height;
}

// The status the design allows for this case, given how far the render got.
std::string CheckStatus(const ipm::host::RenderReport& report, const ipmtest::TestHost& host,
                        const ipm::host::HostImage& destination, const RenderCase& c) {
  const HostFaults& f = c.faults;
  const std::vector<std::string> reads = host.Reads();
  // Only a failure of the very last read fixes the status. If the failing parameter was read
  // earlier, or not at all, the general rules below apply. The empty test protects back().
  const bool lastReadFailed = !reads.empty() && reads.back() == f.failedParameter;
  const int32_t status = report.status;
  if (lastReadFailed) {
    // Prepare checks its last read and hands that code back.
    return status == f.parameterCode ? "" : "Prepare's failed last read answered " + std::to_string(status);
  }
  // Only a filter that asks for a work image depends on CreateImage and BlurImage.
  const bool workImageFails = !host.CreateImageCalls().empty() && (f.failCreateImage || f.blurCode != 0);
  // With blurCode 9 and a CreateImage call on record, 0, 83, 84 and 9 are allowed; without such a
  // call only 0 and 83 are.
  const bool allowed = status == 0 || status == kStatusUnsupportedSource ||
                       (workImageFails && (status == kStatusNoWorkImage || status == f.blurCode));
  if (!allowed) return "status " + std::to_string(status) + " is neither 0, 83 nor the host's";
  const bool rendered = report.renderedRectangles > 0;
  // If no rectangle was rendered, for example after an early cancel, the filter had no chance to
  // refuse the source, so 0 is accepted.
  if (!IsPixelType(c.sourceType) && rendered && status != kStatusUnsupportedSource) {
    return "a source of type " + std::to_string(c.sourceType) + " answered " + std::to_string(status);
  }
  if (IsPixelType(c.sourceType) && status == kStatusUnsupportedSource) {
    return "a source of type " + std::to_string(c.sourceType) + " answered 83";
  }
  if (f.destinationLendsNoTiles && !Untouched(destination)) return "pixels written without a write tile";
  if (workImageFails) {
    if (!Untouched(destination)) return "pixels written without a work image";
    const size_t done = size_t(report.renderedRectangles);
    // Looks only at requests the render reached, and min keeps the range within the list. Empty
    // requests and those leaving the picture do not count, as they may answer 0 without needing
    // the work image.
    const bool realRequest = std::any_of(c.rects.begin(), c.rects.begin() + std::ptrdiff_t(std::min(done, c.rects.size())),
                                         [&](const ipmRect& r) { return Inside(r, c); });
    // An unsupported destination type or a cancel also excuses a 0, because the filter may then
    // stop before it misses the work image.
    if (realRequest && IsPixelType(c.destinationType) && status == 0 && !report.cancelled) {
      return "a render without its work image answered 0";
    }
  }
  return {};
}

}  // namespace

RenderOutcome RenderAndCheck(const ipm::host::Module& module, const std::string& identifier,
                             const RenderCase& c) {
  RenderOutcome outcome;
  ipmtest::TestHost host;
  // The host is new for each call, so reads, calls and violations recorded in one render cannot
  // affect the checks of the next.
  Configure(host, c);
  std::string error;
  std::unique_ptr<ipm::host::FilterInstance> filter = module.CreateFilter(host, identifier, &error);
  // A filter that cannot be created counts as a failed case, with the loader's message as the
  // reason and the status left at 0.
  if (filter == nullptr) {
    outcome.failure = error;
    return outcome;
  }
  // Pictures of a type the host cannot make are made in a type it can, at
  // the same sample width as their partner, and relabelled for the render.
  const int32_t sourceStorage = IsPixelType(c.sourceType) ? c.sourceType
                                : IsPixelType(c.destinationType) ? c.destinationType : 24;
  const int32_t destinationStorage = IsPixelType(c.destinationType) ? c.destinationType : sourceStorage;
  auto source = MakeImage(sourceStorage, c, c.sourceLayout);
  auto destination = MakeImage(destinationStorage, c, c.destinationLayout);
  FillSource(*source, c.samples);
  // Has to happen before the render, as Untouched and CheckLowBits tell written pixels from this
  // pattern.
  destination->Checks()->FillUnwritten();
  source->BindHost(&host);
  destination->BindHost(&host);
  if (c.faults.sourceLendsNoTiles) ipmtest::LendNoTiles(*source, ipmLockRead);
  if (c.faults.destinationLendsNoTiles) ipmtest::LendNoTiles(*destination, ipmLockWrite);

  ipm::host::RenderReport report;
  // Equal types are not enough: two pictures both labelled 7 match, yet still need the relabelled
  // path.
  if (c.sourceType == c.destinationType && IsPixelType(c.sourceType)) {
    ipm::host::RenderOptions options;
    options.rectangles = c.rects;
    options.scale = c.scale;
    ipm::host::RenderImage(*filter, *source, *destination, options, &report);
  } else {
    report = RenderMismatched(*filter, *source, *destination, c);
  }
  outcome.status = report.status;
  outcome.destinationHash = destination->PixelHash();

  // The order decides which reason is reported: a bad report hides a wrong status, and either one
  // skips the low-bit check.
  if (!report.Clean()) {
    outcome.failure = report.Describe();
  } else if (std::string why = CheckStatus(report, host, *destination, c); !why.empty()) {
    outcome.failure = why;
  } else if (IsSixteenBit(destinationStorage) && IsSixteenBit(sourceStorage)) {
    outcome.failure = CheckLowBits(*destination);
  }
  return outcome;
}

}  // namespace ipmfuzz
