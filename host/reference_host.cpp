#include "host/reference_host.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include "host/host_image.h"

namespace ipm::host {
namespace {

constexpr uint32_t kHostMagic = 0x54534F48u;  // "HOST"

std::mutex& HostsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<const ipmHost*>& Hosts() {
  static std::unordered_set<const ipmHost*> records;
  return records;
}
// Changes whenever a host comes or goes, so that a thread may keep the
// answer of its last lookup until then: render threads ask for their host
// once per row, and the registry's lock would have them queue for it.
std::atomic<uint64_t>& HostsGeneration() {
  static std::atomic<uint64_t> generation{0};
  return generation;
}

}  // namespace

// Defined with the service functions: fills the record's tables.
void InstallServices(HostRecord& record);

Host::Host() {
  record_ = HostRecord{};
  record_.owner = this;
  record_.magic = kHostMagic;
  InstallServices(record_);
  std::lock_guard<std::mutex> lock(HostsMutex());
  Hosts().insert(&record_.services);
  ++HostsGeneration();
}

Host::~Host() {
  {
    std::lock_guard<std::mutex> lock(HostsMutex());
    Hosts().erase(&record_.services);
    ++HostsGeneration();
  }
  record_.magic = 0;
  workImages_.clear();
}

Host* Host::FromRecord(const ipmHost* record) {
  if (record == nullptr) return nullptr;
  struct Lookup {
    const ipmHost* record = nullptr;
    uint64_t generation = 0;
    Host* host = nullptr;
  };
  thread_local Lookup last;
  const uint64_t generation = HostsGeneration().load(std::memory_order_acquire);
  if (last.record == record && last.generation == generation) return last.host;
  std::lock_guard<std::mutex> lock(HostsMutex());
  if (Hosts().count(record) == 0) return nullptr;
  const auto* full = reinterpret_cast<const HostRecord*>(record);
  if (full->magic != kHostMagic) return nullptr;
  last = Lookup{record, HostsGeneration().load(std::memory_order_relaxed), full->owner};
  return full->owner;
}

void Host::SetValue(const std::string& name, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  parameters_[name].value = value;
}

void Host::SetColor(const std::string& name, double red, double green, double blue) {
  std::lock_guard<std::mutex> lock(mutex_);
  parameters_[name].color = Color{red, green, blue};
}

void Host::FailParameter(const std::string& name, int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  parameters_[name].failure = code;
}

std::vector<ParameterDeclaration> Host::Declarations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return declarations_;
}

std::optional<int32_t> Host::Value(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = parameters_.find(name);
  if (found == parameters_.end() || !found->second.declared || found->second.isColor) return {};
  return found->second.value.value_or(found->second.defaultValue);
}

std::optional<Color> Host::ColorValue(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = parameters_.find(name);
  if (found == parameters_.end() || !found->second.declared || !found->second.isColor) return {};
  return found->second.color.value_or(found->second.defaultColor);
}

std::vector<std::string> Host::Reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

std::vector<TextRecord> Host::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

std::optional<std::string> Host::LastText(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = texts_.rbegin(); it != texts_.rend(); ++it) {
    if (it->name == name) return it->text;
  }
  return {};
}

std::vector<ImageLabelRecord> Host::ImageLabels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return labels_;
}

std::vector<HistogramRecord> Host::Histograms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return histograms_;
}

void Host::ClearShown() {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_.clear();
  labels_.clear();
  histograms_.clear();
}

void Host::CancelAtCall(int64_t call) { cancelAtCall_ = cancelQueries_ + std::max<int64_t>(call, 0); }

void Host::SetCancelFlag(const std::atomic<bool>* flag) { cancelFlag_ = flag; }

void Host::SetCancelCallback(std::function<bool()> callback) {
  auto shared = callback ? std::make_shared<const std::function<bool()>>(std::move(callback))
                         : nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  hasCancelCallback_ = shared != nullptr;
  cancelCallback_ = std::move(shared);
}

void Host::ClearCancel() {
  cancelAtCall_ = -1;
  cancelFlag_ = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  hasCancelCallback_ = false;
  cancelCallback_ = nullptr;
}

bool Host::CancelRequested() const { return CancelledAt(cancelQueries_); }

bool Host::CancelledAt(int64_t call) const {
  const int64_t at = cancelAtCall_;
  if (at >= 0 && call >= at) return true;
  const std::atomic<bool>* flag = cancelFlag_;
  if (flag != nullptr && flag->load()) return true;
  // Without a callback, no lock: render threads ask once per row.
  if (!hasCancelCallback_) return false;
  std::shared_ptr<const std::function<bool()>> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = cancelCallback_;
  }
  // Called without the lock: the callback may ask the host anything.
  return callback && (*callback)();
}

int64_t Host::CancelQueries() const { return cancelQueries_; }

void Host::SetWorkImageFill(std::optional<uint16_t> value) {
  std::lock_guard<std::mutex> lock(mutex_);
  workImageFill_ = value;
}

void Host::SetBlurOverride(BlurFunction blur) {
  std::lock_guard<std::mutex> lock(mutex_);
  blurOverride_ = std::move(blur);
}

void Host::FailCreateImage(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  failCreateImage_ = fail;
}

void Host::FailBlur(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  failBlur_ = code;
}

void Host::FailGetHistogram(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  failGetHistogram_ = fail;
}

std::vector<BlurCall> Host::BlurCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blurCalls_;
}

std::vector<ipmRect> Host::CreateImageCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return createImageCalls_;
}

int64_t Host::LiveWorkImages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int64_t(workImages_.size());
}

int64_t Host::LiveHistograms() const { return liveHistograms_; }

Host& ServicesHostOf(const HostImage& image) {
  if (image.BoundHost() != nullptr) return *image.BoundHost();
  static Host unbound;
  return unbound;
}

}  // namespace ipm::host
