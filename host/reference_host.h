// Host: the reference host's side of the ipmHost record. It stores the
// controls a filter declares and the values a caller sets, records what the
// filter shows (texts, image labels, histograms), answers IsCancelled as the
// caller programs it, provides the image services (work images, blur,
// histograms) with fault injection, and logs every violation of the rules
// the modules must keep.
//
// Parameter services are strict: reading a control that was never declared
// (or reading a colour control as a number, or the reverse) answers
// kUndeclaredParameter and is logged as a violation.
//
// All services are safe to call from several render threads at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/violation_log.h"
#include "module/ipm_records.h"

namespace ipm::host {

class Host;
class HostImage;

constexpr int32_t kUndeclaredParameter = 1;

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
};

struct ParameterDeclaration {
  std::string name;
  bool isColor = false;
  int32_t value = 0;  // the default of a numeric control
  Color color;        // the default of a colour control
};

struct TextRecord {
  std::string name;
  std::string text;
};

struct ImageLabelRecord {
  std::string name;
  bool nullHandle = false;  // the filter passed no bitmap
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // a copy of the pixels, top row first, R G B
};

struct HistogramRecord {
  std::string name;
  std::array<double, 256> combined{};  // as the filter filled them
  std::array<double, 256> red{};       // the bar colours the filter wrote
  std::array<double, 256> green{};
  std::array<double, 256> blue{};
};

struct BlurCall {
  ipmRect rect;
  double radius;
};

// Replaces the blur: fills `destination` over `rect` and returns a status.
using BlurFunction = std::function<int32_t(const HostImage& source, HostImage& destination,
                                           double radius, const ipmRect& rect)>;

// What a module holds: the services record, then the way back to the host.
struct HostRecord {
  ipmHost services;
  Host* owner;
  uint32_t magic;
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ipmHost* Record() { return &record_.services; }
  // The host behind a record from Record(); null for anything else.
  static Host* FromRecord(const ipmHost* record);

  // --- controls
  void SetValue(const std::string& name, int32_t value);
  void SetColor(const std::string& name, double red, double green, double blue);
  // Reads of `name` answer `code` from now on (0 ends that).
  void FailParameter(const std::string& name, int32_t code);
  std::vector<ParameterDeclaration> Declarations() const;  // in declaration order
  // The value a read would give: the one set, else the declared default.
  std::optional<int32_t> Value(const std::string& name) const;
  std::optional<Color> ColorValue(const std::string& name) const;
  std::vector<std::string> Reads() const;  // names read, in order

  // --- what the filter showed, in call order
  std::vector<TextRecord> Texts() const;
  std::optional<std::string> LastText(const std::string& name) const;
  std::vector<ImageLabelRecord> ImageLabels() const;
  std::vector<HistogramRecord> Histograms() const;
  void ClearShown();

  // --- cancelling
  // From now on, IsCancelled call number `call` (counting from 0) and every
  // later one answer "cancelled": with one call per row, a render from here
  // gets rows 0 .. call-1 done.
  void CancelAtCall(int64_t call);
  void SetCancelFlag(const std::atomic<bool>* flag);  // e.g. set from a Ctrl-C handler
  void SetCancelCallback(std::function<bool()> callback);
  void ClearCancel();
  // What IsCancelled would answer now, without counting as a call.
  bool CancelRequested() const;
  // The IsCancelled calls made while a CancelAtCall was armed.
  int64_t CancelQueries() const;

  // --- image services
  // BlurImage fills every plane of its destination with `value` instead.
  void SetWorkImageFill(std::optional<uint16_t> value);
  void SetBlurOverride(BlurFunction blur);
  void FailCreateImage(bool fail);
  void FailBlur(int32_t code);  // 0 ends that
  void FailGetHistogram(bool fail);
  std::vector<BlurCall> BlurCalls() const;
  std::vector<ipmRect> CreateImageCalls() const;
  int64_t LiveWorkImages() const;
  int64_t LiveHistograms() const;

  // --- violations of the rules (the host's own log)
  void RecordViolation(std::string what) { violations_.Add(std::move(what)); }
  ViolationLog& Violations() { return violations_; }
  const ViolationLog& Violations() const { return violations_; }

  // Counting of histogram records, called as they are made and released.
  void HistogramCreated() { ++liveHistograms_; }
  void HistogramReleased() { --liveHistograms_; }

 private:
  friend struct HostServices;

  // The answer to IsCancelled call number `call`.
  bool CancelledAt(int64_t call) const;

  struct Parameter {
    bool declared = false;
    bool isColor = false;
    int32_t defaultValue = 0;
    Color defaultColor;
    std::optional<int32_t> value;
    std::optional<Color> color;
    int32_t failure = 0;
  };

  HostRecord record_;
  mutable std::mutex mutex_;
  std::map<std::string, Parameter> parameters_;
  std::vector<ParameterDeclaration> declarations_;
  std::vector<std::string> reads_;
  std::vector<TextRecord> texts_;
  std::vector<ImageLabelRecord> labels_;
  std::vector<HistogramRecord> histograms_;

  // On a cache line of its own: while counting, render threads write it on
  // every row, and the fields every call reads must not move with it.
  alignas(64) std::atomic<int64_t> cancelQueries_{0};
  alignas(64) std::atomic<int64_t> cancelAtCall_{-1};
  std::atomic<const std::atomic<bool>*> cancelFlag_{nullptr};
  std::shared_ptr<const std::function<bool()>> cancelCallback_;  // guarded by mutex_
  std::atomic<bool> hasCancelCallback_{false};  // cancelCallback_ is set

  std::optional<uint16_t> workImageFill_;
  BlurFunction blurOverride_;
  bool failCreateImage_ = false;
  int32_t failBlur_ = 0;
  bool failGetHistogram_ = false;
  std::vector<BlurCall> blurCalls_;
  std::vector<ipmRect> createImageCalls_;
  std::map<const ipmImage*, std::unique_ptr<HostImage>> workImages_;
  std::atomic<int64_t> liveHistograms_{0};

  ViolationLog violations_;
};

// The host whose image services apply to an image: its bound host, else one
// process-wide host with the default behaviour.
Host& ServicesHostOf(const HostImage& image);

}  // namespace ipm::host
