/*
 * Answers a filter's service calls through the checking host while recording them and, on request,
 * making them fail. Parameter, label, text and histogram calls go into one ordered log; blurs and
 * image requests have lists of their own. A test sets faults, fills or programmed counts first,
 * renders, and then reads the records back. Render threads may call in at the same time, so the
 * lists and settings are guarded by mutex_, while the cancel counters work without it to keep
 * IsCancelled cheap.
 */
#include "tests/support/test_host.h"

#include <algorithm>
#include <cstdio>

namespace ipmtest {

using ipm::host::HostImage;

// The programmed histogram record is wired once to arrays inside this object. Its release callback
// receives only the record's address, so owner is the way back to the host.
TestHost::TestHost() : Host(ipm::host::Checking::kOn) {
  handedOut_.owner = this;
  handedOut_.record.combined = handedOut_.combined;
  handedOut_.record.red = handedOut_.red;
  handedOut_.record.green = handedOut_.green;
  handedOut_.record.blue = handedOut_.blue;
  handedOut_.record.release = &ReleaseProgrammed;
}

TestHost::~TestHost() = default;

// Takes mutex_ itself, and the mutex is not recursive: a caller already holding it would deadlock.
// That is why the methods below log before they lock.
void TestHost::Log(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, as do the getters that follow, so a test can walk the list
// while calls still arrive.
std::vector<std::string> TestHost::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void TestHost::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::vector<std::string> TestHost::Reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

std::vector<ipm::host::TextRecord> TestHost::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

std::vector<ipm::host::ImageLabelRecord> TestHost::ImageLabels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return labels_;
}

std::vector<ipm::host::HistogramRecord> TestHost::Histograms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return histograms_;
}

std::vector<BlurCall> TestHost::BlurCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blurCalls_;
}

std::vector<ipmRect> TestHost::CreateImageCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return createImageCalls_;
}

// Empties what was shown, but leaves the call log, the reads and the blur and image requests;
// ClearCalls empties only the log.
void TestHost::ClearShown() {
  Host::ClearShown();
  std::lock_guard<std::mutex> lock(mutex_);
  texts_.clear();
  labels_.clear();
  histograms_.clear();
}

// ------------------------------------------------------------ faults

void TestHost::FailParameter(const std::string& name, int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingParameters_[name] = code;
}

void TestHost::FailImageLabel(const std::string& name, int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingLabels_[name] = code;
}

// Applies to labels without a non-zero code of their own from FailImageLabel. A code of 0 turns it
// off.
void TestHost::FailImageLabels(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingEveryLabel_ = code;
}

void TestHost::FailCreateImage(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  failCreateImage_ = fail;
}

void TestHost::FailBlur(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failBlur_ = code;
}

void TestHost::FailGetHistogram(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  failGetHistogram_ = fail;
}

void TestHost::DropParameterServices() { Record()->parameters = nullptr; }

void TestHost::SetWorkImageFill(std::optional<uint16_t> value) {
  std::lock_guard<std::mutex> lock(mutex_);
  workImageFill_ = value;
}

void TestHost::SetBlurOverride(BlurFunction blur) {
  std::lock_guard<std::mutex> lock(mutex_);
  blurOverride_ = std::move(blur);
}

// The first call alone claims unknown images and switches GetHistogram to the programmed counts.
// The returned reference is used after the lock is released, so fill the counts before a render
// can ask for them.
ProgrammedHistogram& TestHost::ProgramHistogram() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!programmed_) ClaimUnknownImages();
  programmed_ = true;
  return programmedCounts_;
}

const ipmImage* TestHost::HistogramImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return histogramImage_;
}

int TestHost::ProgrammedReleases() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return programmedReleases_;
}

bool TestHost::ShownTheProgrammedRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shownProgrammed_;
}

// Takes no lock, so the caller must hold mutex_, as RecordedRead does. 0 means the control is not
// set to fail.
int32_t TestHost::Failure(const std::string& name) const {
  auto found = failingParameters_.find(name);
  return found == failingParameters_.end() ? 0 : found->second;
}

// ------------------------------------------------------------ cancelling

void TestHost::CancelAtCall(int64_t call) { cancelAtCall_ = cancelQueries_ + std::max<int64_t>(call, 0); }

// Moves only while a cancel is armed. CancelAtCall counts from the present value: at 5 queries,
// CancelAtCall(2) sets the mark at 7, so the next two queries go through to the host's answer and
// the third is cancelled.
int64_t TestHost::CancelQueries() const { return cancelQueries_; }

void TestHost::ClearCancel() {
  // Any negative mark means unarmed. The query count keeps its value, which does no harm because
  // the next CancelAtCall adds to it.
  cancelAtCall_ = -1;
  Host::ClearCancel();
}

bool TestHost::CancelRequested() const {
  const int64_t at = cancelAtCall_;
  return (at >= 0 && cancelQueries_ >= at) || Host::CancelRequested();
}

uint8_t TestHost::IsCancelled() {
  // Calls are counted only while a cancel at a call is armed: otherwise
  // every row of every render thread would write the one shared counter.
  const int64_t at = cancelAtCall_.load(std::memory_order_relaxed);
  // The test of at comes first so that an unarmed query leaves the counter alone. Once the mark is
  // reached, later queries are cancelled too, until ClearCancel or a new mark.
  if (at >= 0 && cancelQueries_++ >= at) return 1;
  return Host::CancelRequested() ? 1 : 0;
}

// ------------------------------------------------------------ parameters

// A read recorded, then answered by the host, or, for a failing control,
// checked by the host (into a scratch target) and answered with the failure.
template <class Target, class Read>
int32_t TestHost::RecordedRead(const char* service, const char* name, Target* target, Target* scratch, Read read) {
  int32_t failure = 0;
  if (name != nullptr) {
    Log(std::string(service) + " " + name);
    std::lock_guard<std::mutex> lock(mutex_);
    reads_.push_back(name);
    failure = Failure(name);
  }
  // A null name also arrives here with failure 0, so the host itself judges it.
  if (failure == 0) return read(target);
  // The caller's target stays untouched on a programmed failure. An error the host finds itself
  // takes precedence over the programmed code.
  const int32_t status = read(scratch);
  return status != 0 ? status : failure;
}

int32_t TestHost::GetParameter(const char* name, int32_t* value) {
  int32_t scratch = 0;
  return RecordedRead("GetParameter", name, value, &scratch,
                      [&](int32_t* target) { return Host::GetParameter(name, target); });
}

int32_t TestHost::SetParameterDefault(const char* name, int32_t value) {
  if (name != nullptr) Log(std::string("SetParameterDefault ") + name + " " + std::to_string(value));
  return Host::SetParameterDefault(name, value);
}

int32_t TestHost::GetColorParameter(const char* name, double* rgb) {
  double scratch[3] = {0, 0, 0};
  return RecordedRead("GetColorParameter", name, rgb, scratch,
                      [&](double* target) { return Host::GetColorParameter(name, target); });
}

int32_t TestHost::SetColorParameterDefault(const char* name, const double* rgb) {
  if (name != nullptr && rgb != nullptr) {
    // Room enough: %g writes at most 13 characters, as in -1.79769e+308, so three values with
    // their separators need 42 plus the terminator.
    char text[96];
    std::snprintf(text, sizeof text, " %g,%g,%g", rgb[0], rgb[1], rgb[2]);
    Log(std::string("SetColorParameterDefault ") + name + text);
  }
  return Host::SetColorParameterDefault(name, rgb);
}

// ------------------------------------------------------------ shown

int32_t TestHost::SetHistogram(const char* name, ipmHistogram* histogram) {
  if (name != nullptr) Log(std::string("SetHistogram ") + name);
  const int32_t status = Host::SetHistogram(name, histogram);
  std::lock_guard<std::mutex> lock(mutex_);
  // Describes the latest SetHistogram only, whether the host accepted it or not.
  shownProgrammed_ = histogram == &handedOut_.record;
  if (status == 0) {
    if (auto shown = LastHistogram(name)) histograms_.push_back(*shown);
  }
  return status;
}

int32_t TestHost::SetImageLabel(const char* name, ipmBitmapHandle bitmap) {
  if (name != nullptr) Log(std::string("SetImageLabel ") + name);
  // The host sees the label before any programmed failure is applied, so a label that is answered
  // with an error can still be recorded.
  const int32_t status = Host::SetImageLabel(name, bitmap);
  if (name == nullptr) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto shown = LastImageLabel(name)) labels_.push_back(*shown);
  // The label's own non-zero code wins, then the code for every label, then the host's status.
  auto failing = failingLabels_.find(name);
  if (failing != failingLabels_.end() && failing->second != 0) return failing->second;
  return failingEveryLabel_ != 0 ? failingEveryLabel_ : status;
}

int32_t TestHost::SetText(const char* name, const char* text) {
  if (name != nullptr && text != nullptr) Log(std::string("SetText ") + name + " " + text);
  const int32_t status = Host::SetText(name, text);
  if (status == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(ipm::host::TextRecord{name, text});
  }
  return status;
}

// ------------------------------------------------------------ images

int32_t TestHost::BlurImage(HostImage& source, HostImage& destination, double radius, const ipmRect& rect) {
  std::optional<uint16_t> fill;
  BlurFunction blur;
  int32_t failure;
  {
    // The settings are copied out under the lock and the blur runs without it, so a long blur does
    // not hold up other threads and an override may call back into this host.
    std::lock_guard<std::mutex> lock(mutex_);
    blurCalls_.push_back(BlurCall{rect, radius});
    fill = workImageFill_;
    blur = blurOverride_;
    failure = failBlur_;
  }
  // A failure code comes before the fill, the fill before the override, and the override before
  // the host's real blur. The call has been recorded in each case.
  if (failure != 0) return failure;
  if (fill) {
    // Clipped to the destination, since the requested rectangle may reach past its edges. A
    // uniform fill makes the blurred image independent of the source and radius.
    const ipmRect area = ipm::host::Intersect(rect, destination.Extent());
    std::vector<uint16_t> row(size_t(std::max(area.width, 0)), *fill);
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
      for (int p = 0; p < destination.Channels(); ++p) destination.WriteRow(p, y, area.x, area.width, row.data());
    }
    return 0;
  }
  if (blur) return blur(source, destination, radius, rect);
  return Host::BlurImage(source, destination, radius, rect);
}

ipmImage* TestHost::CreateImage(HostImage& like, const ipmRect& rect) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the refusal, so a test also sees the requests that got null.
    createImageCalls_.push_back(rect);
    if (failCreateImage_) return nullptr;
  }
  return Host::CreateImage(like, rect);
}

ipmHistogram* TestHost::GetHistogram(ipmImage* record, HostImage* image) {
  Log("GetHistogram");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    histogramImage_ = record;
    // Tested before the programmed counts, so a failure wins even when a histogram has been
    // programmed.
    if (failGetHistogram_) return nullptr;
    if (programmed_) {
      for (int i = 0; i < 256; ++i) {
        // Set to 0 on each hand-out because the record is reused, and values written into it
        // during an earlier render would otherwise remain. A second GetHistogram overwrites the
        // first one's arrays.
        handedOut_.combined[i] = 0;
        handedOut_.red[i] = programmedCounts_.red[size_t(i)];
        handedOut_.green[i] = programmedCounts_.green[size_t(i)];
        handedOut_.blue[i] = programmedCounts_.blue[size_t(i)];
      }
      return &handedOut_.record;
    }
  }
  return Host::GetHistogram(record, image);
}

// The cast needs the record to sit at the very start of HandedOut. Nothing is freed, as the record
// belongs to the host; the release is only logged and counted.
void IPM_CALL TestHost::ReleaseProgrammed(ipmHistogram* histogram) {
  TestHost& self = *reinterpret_cast<HandedOut*>(histogram)->owner;
  self.Log("release");
  std::lock_guard<std::mutex> lock(self.mutex_);
  ++self.programmedReleases_;
}

// Logs the same word as ReleaseProgrammed, so the order of calls reads alike for both kinds of
// histogram, but programmedReleases_ does not change.
void TestHost::HistogramReleased() {
  Log("release");
  Host::HistogramReleased();
}

}  // namespace ipmtest
