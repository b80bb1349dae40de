/*
 * Answers the services a module calls through its ipmHost record: controls, shown results,
 * cancelling and image work. The constructor fills the record and registers it, and FromRecord
 * later turns the record's address back into its Host. The maps of controls, shown results and
 * work images share mutex_, while the cancel state is atomic and read without it. A module must
 * declare a control before it reads it, but a caller may set a value earlier.
 */
#include "host/reference_host.h"

#include <algorithm>

#include "host/bitmap_reader.h"
#include "host/blur.h"
#include "host/histogram.h"
#include "host/host_image.h"
#include "host/host_services.h"
#include "host/image_checks.h"
#include "host/live_records.h"

namespace ipm::host {
namespace {

constexpr uint32_t kHostMagic = 0x54534F48u;  // "HOST"

// One slot for the whole process: a later claim replaces an earlier one, and null sends unknown
// images to UnboundHost.
std::atomic<Host*>& UnknownImagesClaim() {
  static std::atomic<Host*> claim{nullptr};
  return claim;
}

// The host of images nobody bound: default services, nothing logged.
Host& UnboundHost() {
  static Host* host = new Host;  // never destroyed: images may outlive static destruction
  return *host;
}

}  // namespace

Host::Host(Checking checking) : checked_(checking == Checking::kOn) {
  record_ = HostRecord{};
  record_.owner = this;
  record_.magic = kHostMagic;
  InstallServices(record_.services);
  // Registered last, with services, owner and magic filled in, because FromRecord reads owner and
  // magic as soon as the registry knows the address.
  LiveRecords<ipmHost>::Shared().Add(&record_.services);
}

Host::~Host() {
  // The record leaves the registry before anything else is torn down, so that a new lookup does
  // not hand out a half-destroyed host.
  LiveRecords<ipmHost>::Shared().Remove(&record_.services);
  Host* self = this;
  // Clears the claim only if it still names this host; one that another host has taken since
  // stays.
  UnknownImagesClaim().compare_exchange_strong(self, nullptr);
  record_.magic = 0;
  // Members are destroyed in reverse order of declaration, which would end violations_ before
  // workImages_. Clearing here lets the work images go while the whole host still stands.
  workImages_.clear();
}

Host* Host::FromRecord(const ipmHost* record) {
  if (record == nullptr) return nullptr;
  // Render threads ask for their host once per row: each keeps the answer
  // of its last lookup until a host comes or goes, instead of queueing for
  // the registry's lock.
  struct Lookup {
    const ipmHost* record = nullptr;
    uint64_t generation = 0;
    Host* host = nullptr;
  };
  thread_local Lookup last;
  // Read before Contains: if a host comes or goes between the two, the answer is stored under the
  // old generation and the next call looks again.
  const uint64_t generation = LiveRecords<ipmHost>::Shared().Generation();
  // An equal address alone proves nothing, as a new host may take the memory of a destroyed one;
  // the generation must match too.
  if (last.record == record && last.generation == generation && last.host != nullptr) return last.host;
  if (!LiveRecords<ipmHost>::Shared().Contains(record)) return nullptr;
  // services is the first member of HostRecord, so both have the same address. The cast waits
  // until the registry has confirmed the record, because a foreign one need not have owner and
  // magic behind it.
  const auto* full = reinterpret_cast<const HostRecord*>(record);
  if (full->magic != kHostMagic) return nullptr;
  last = Lookup{record, generation, full->owner};
  return full->owner;
}

void Host::ClaimUnknownImages() { UnknownImagesClaim() = this; }

Host& ServicesHostOf(const HostImage& image) {
  return image.BoundHost() != nullptr ? *image.BoundHost() : UnboundHost();
}

Host& UnknownImagesHost() {
  // Loaded once into a local, so that the test and the use see the same pointer even if another
  // thread changes the claim in between.
  Host* claim = UnknownImagesClaim();
  return claim != nullptr ? *claim : UnboundHost();
}

// ------------------------------------------------------------ controls

void Host::SetValue(const std::string& name, int32_t value) {
  // The control need not be declared yet: the entry is then created undeclared, and a later
  // declaration leaves the value in place. Setting 7 and then declaring a default of 3 reads as 7.
  std::lock_guard<std::mutex> lock(mutex_);
  parameters_[name].value = value;
}

void Host::SetColor(const std::string& name, double red, double green, double blue) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Number and colour are separate fields, so a colour set for a numeric control is stored but
  // does not change what its reads give.
  parameters_[name].color = Color{red, green, blue};
}

std::vector<ParameterDeclaration> Host::Declarations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return declarations_;
}

std::optional<int32_t> Host::Value(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = parameters_.find(name);
  // Unlike GetParameter, a question about an undeclared control or one of the other kind just
  // gives an empty answer and records no violation.
  if (found == parameters_.end() || !found->second.declared || found->second.isColor) return {};
  return found->second.value.value_or(found->second.defaultValue);
}

std::optional<Color> Host::ColorValue(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = parameters_.find(name);
  if (found == parameters_.end() || !found->second.declared || !found->second.isColor) return {};
  return found->second.color.value_or(found->second.defaultColor);
}

bool Host::CheckName(const char* name, const char* service) {
  if (name != nullptr) return true;
  RecordViolation(std::string(service) + " without a control name");
  return false;
}

Host::Parameter* Host::Readable(const char* name, bool color, const char* service) {
  // Uses find and not [], so that a mistaken read creates no entry. The pointer returned leads
  // into parameters_, so callers finish with it before they let go of mutex_.
  auto found = parameters_.find(name);
  if (found == parameters_.end() || !found->second.declared) {
    RecordViolation(std::string(service) + " of undeclared control \"" + name + "\"");
    return nullptr;
  }
  if (found->second.isColor != color) {
    // The message names the kind the control has, not the one asked for: a colour read of a number
    // says "numeric".
    RecordViolation(std::string(service) + " of " + (color ? "numeric" : "colour") + " control \"" + name + "\"");
    return nullptr;
  }
  return &found->second;
}

int32_t Host::GetParameter(const char* name, int32_t* value) {
  if (!CheckName(name, "GetParameter")) return kUndeclaredParameter;
  std::lock_guard<std::mutex> lock(mutex_);
  Parameter* parameter = Readable(name, false, "GetParameter");
  if (parameter == nullptr) return kUndeclaredParameter;
  if (value == nullptr) {
    RecordViolation(std::string("GetParameter of \"") + name + "\" without a target");
    return kUndeclaredParameter;
  }
  *value = parameter->value.value_or(parameter->defaultValue);
  return 0;
}

int32_t Host::SetParameterDefault(const char* name, int32_t value) {
  if (!CheckName(name, "SetParameterDefault")) return kUndeclaredParameter;
  std::lock_guard<std::mutex> lock(mutex_);
  // Declaring a name again replaces its kind and default but keeps a value the caller has set;
  // declarations_ gains one more entry with each call.
  Parameter& parameter = parameters_[name];
  parameter.declared = true;
  parameter.isColor = false;
  parameter.defaultValue = value;
  ParameterDeclaration declaration;
  declaration.name = name;
  declaration.value = value;
  declarations_.push_back(declaration);
  return 0;
}

int32_t Host::GetColorParameter(const char* name, double* rgb) {
  if (!CheckName(name, "GetColorParameter")) return kUndeclaredParameter;
  std::lock_guard<std::mutex> lock(mutex_);
  Parameter* parameter = Readable(name, true, "GetColorParameter");
  if (parameter == nullptr) return kUndeclaredParameter;
  if (rgb == nullptr) {
    RecordViolation(std::string("GetColorParameter of \"") + name + "\" without a target");
    return kUndeclaredParameter;
  }
  const Color color = parameter->color.value_or(parameter->defaultColor);
  rgb[0] = color.red;
  rgb[1] = color.green;
  rgb[2] = color.blue;
  return 0;
}

int32_t Host::SetColorParameterDefault(const char* name, const double* rgb) {
  if (!CheckName(name, "SetColorParameterDefault")) return kUndeclaredParameter;
  // Tested before anything is stored, so a refused declaration leaves the control as it was.
  if (rgb == nullptr) {
    RecordViolation(std::string("SetColorParameterDefault of \"") + name + "\" without a colour");
    return kUndeclaredParameter;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Parameter& parameter = parameters_[name];
  parameter.declared = true;
  parameter.isColor = true;
  parameter.defaultColor = Color{rgb[0], rgb[1], rgb[2]};
  ParameterDeclaration declaration;
  declaration.name = name;
  declaration.isColor = true;
  declaration.color = parameter.defaultColor;
  declarations_.push_back(declaration);
  return 0;
}

// ------------------------------------------------------------ shown

int32_t Host::SetHistogram(const char* name, ipmHistogram* histogram) {
  if (!CheckName(name, "SetHistogram")) return 1;
  if (histogram == nullptr || histogram->combined == nullptr || histogram->red == nullptr ||
      histogram->green == nullptr || histogram->blue == nullptr) {
    RecordViolation(std::string("SetHistogram of \"") + name + "\" without a complete histogram record");
    return 1;
  }
  // The levels are copied before the lock is taken, and the finished record then replaces the
  // earlier one of that name in one step. Each of the four arrays must hold 256 entries; only
  // their pointers can be tested here.
  HistogramRecord shown;
  shown.name = name;
  for (size_t level = 0; level < 256; ++level) {
    shown.combined[level] = histogram->combined[level];
    shown.red[level] = histogram->red[level];
    shown.green[level] = histogram->green[level];
    shown.blue[level] = histogram->blue[level];
  }
  std::lock_guard<std::mutex> lock(mutex_);
  histograms_[name] = std::move(shown);
  return 0;
}

int32_t Host::SetImageLabel(const char* name, ipmBitmapHandle bitmap) {
  if (!CheckName(name, "SetImageLabel")) return 1;
  ImageLabelRecord label;
  label.name = name;
  label.handle = bitmap;
  label.nullHandle = bitmap == nullptr;
  if (bitmap != nullptr) {
    // The pixels are read without mutex_, so a big bitmap does not hold up other services. If
    // reading fails, the label is still stored, with its handle but size 0 x 0 and no pixels, and
    // the answer stays 0.
    BitmapPixels pixels;
    std::string error;
    if (ReadBitmap(bitmap, &pixels, &error)) {
      label.width = pixels.width;
      label.height = pixels.height;
      label.rgb = std::move(pixels.rgb);
    } else {
      RecordViolation(std::string("SetImageLabel of \"") + name + "\": " + error);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  labels_[name] = std::move(label);
  return 0;
}

int32_t Host::SetText(const char* name, const char* text) {
  if (!CheckName(name, "SetText")) return 1;
  if (text == nullptr) {
    RecordViolation(std::string("SetText of \"") + name + "\" without a text");
    return 1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[name] = text;
  return 0;
}

std::optional<std::string> Host::LastText(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = texts_.find(name);
  if (found == texts_.end()) return {};
  return found->second;
}

std::optional<ImageLabelRecord> Host::LastImageLabel(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = labels_.find(name);
  if (found == labels_.end()) return {};
  return found->second;
}

std::optional<HistogramRecord> Host::LastHistogram(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = histograms_.find(name);
  if (found == histograms_.end()) return {};
  return found->second;
}

void Host::ClearShown() {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_.clear();
  histograms_.clear();
}

// ------------------------------------------------------------ cancelling

bool Host::CancelRequested() const {
  if (stopped_.load(std::memory_order_relaxed)) return true;
  // The pointer is loaded once, since ClearCancel on another thread may null it between the test
  // and the use. Only a yes or no is taken from the flags, no data written before them, so relaxed
  // loads are enough. The caller's flag must live as long as it is set here.
  const std::atomic<bool>* flag = cancelFlag_;
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

uint8_t Host::IsCancelled() { return CancelRequested() ? 1 : 0; }

// ------------------------------------------------------------ images

int32_t Host::BlurImage(HostImage& source, HostImage& destination, double radius, const ipmRect& rect) {
  // Written with its namespace because the plain name would find this member and not the free
  // function.
  const int32_t status = ipm::host::BlurImage(source, destination, radius, rect);
  if (status == 2) source.ReportViolation("BlurImage into " + destination.Name() + ", which differs in type or size");
  return status;
}

ipmImage* Host::CreateImage(HostImage& like, const ipmRect& rect) {
  std::unique_ptr<HostImage> work = HostImage::CreateWork(like, rect);
  // Pixels the blur leaves out stay recognisable: the pattern goes in at
  // the first use, and not where the blur writes first.
  if (ImageChecks* checks = work->Checks()) checks->FillUnwrittenOnFirstUse();
  // The address is taken before the move empties work. Moving the unique_ptr does not move the
  // image, so the record stays valid until ReleaseImage or the end of this host, which owns the
  // image.
  ipmImage* result = work->Record();
  std::lock_guard<std::mutex> lock(mutex_);
  workImages_[result] = std::move(work);
  return result;
}

ipmHistogram* Host::GetHistogram(ipmImage* record, HostImage* image) {
  (void)record;
  // Without an image there is no bound host to report to, so the note goes to the unbound log
  // whether or not this host is checked.
  if (image == nullptr) {
    UnboundViolations().Add("GetHistogram with an image record the host did not make or has released");
    return nullptr;
  }
  // An image that gave up rows without their counts has no histogram to
  // hand out, as a host without the pixels would not.
  HistogramCounts counts;
  if (!CountLevels(*image, &counts)) return nullptr;
  return NewHistogramRecord(counts, this);
}

int32_t Host::ReleaseImage(HostImage& image) {
  if (!image.IsWorkImage()) {
    image.ReportViolation("ReleaseImage of an image CreateImage did not make");
    return 1;
  }
  const LockCounts locks = image.Locks();
  // Open locks are reported but do not stop the release, and the answer is still 0.
  if (locks.open > 0) image.ReportViolation("released with " + std::to_string(locks.open) + " lock(s) open");
  // Declared before the lock and so destroyed after it: the image is freed once mutex_ has been
  // let go. The reference the caller passed must not be used after this call.
  std::unique_ptr<HostImage> released;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = workImages_.find(image.Record());
  if (found != workImages_.end()) {
    released = std::move(found->second);
    workImages_.erase(found);
  }
  return 0;
}

int64_t Host::LiveWorkImages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int64_t(workImages_.size());
}

}  // namespace ipm::host
