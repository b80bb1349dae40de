// Host: the reference host's side of the ipmHost record. It stores the
// controls a filter declares and the values a caller sets, keeps what the
// filter shows last under each name (texts, image labels, histograms),
// answers IsCancelled from a caller's flag, and provides the image services
// (work images, blur, histograms).
//
// Parameter services are strict: reading a control that was never declared
// (or reading a colour control as a number, or the reverse) answers
// kUndeclaredParameter.
//
// A checked host (Checking::kOn: the tests, the conformance program,
// `ipmhost --check`) also logs every violation of the rules the modules
// must keep; the images it renders then carry the checking layer too
// (image_checks.h). A host without checks keeps nothing that grows with the
// work. The services are virtual operations, so that a test host can
// record the calls and make services fail (tests/support/test_host.h).
//
// All services are safe to call from several render threads at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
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
struct HostServices;

constexpr int32_t kUndeclaredParameter = 1;

enum class Checking { kOff, kOn };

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
  ipmBitmapHandle handle = nullptr;  // as the filter passed it (it keeps ownership)
  bool nullHandle = false;           // the filter passed no bitmap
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

// What a module holds: the services record, then the way back to the host.
struct HostRecord {
  ipmHost services;
  Host* owner;
  uint32_t magic;
};

class Host {
 public:
  explicit Host(Checking checking = Checking::kOff);
  virtual ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ipmHost* Record() { return &record_.services; }
  // The host behind a record from Record(); null for anything else.
  static Host* FromRecord(const ipmHost* record);
  bool Checked() const { return checked_; }

  // --- controls
  void SetValue(const std::string& name, int32_t value);
  void SetColor(const std::string& name, double red, double green, double blue);
  std::vector<ParameterDeclaration> Declarations() const;  // in declaration order
  // The value a read would give: the one set, else the declared default.
  std::optional<int32_t> Value(const std::string& name) const;
  std::optional<Color> ColorValue(const std::string& name) const;

  // --- what the filter showed last under each name
  std::optional<std::string> LastText(const std::string& name) const;
  std::optional<ImageLabelRecord> LastImageLabel(const std::string& name) const;
  std::optional<HistogramRecord> LastHistogram(const std::string& name) const;
  virtual void ClearShown();

  // --- cancelling: IsCancelled answers yes once `flag` holds true (set
  // from a Ctrl-C handler or another thread), or from Stop() on.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancelFlag_ = flag; }
  void Stop() { stopped_ = true; }
  virtual void ClearCancel() {
    cancelFlag_ = nullptr;
    stopped_ = false;
  }
  // What IsCancelled would answer now.
  virtual bool CancelRequested() const;

  // --- image services' bookkeeping
  int64_t LiveWorkImages() const;
  int64_t LiveHistograms() const { return liveHistograms_; }
  void HistogramCreated() { ++liveHistograms_; }
  virtual void HistogramReleased() { --liveHistograms_; }

  // --- violations of the rules: kept only by a checked host
  void RecordViolation(std::string what) {
    if (checked_) violations_.Add(std::move(what));
  }
  ViolationLog& Violations() { return violations_; }
  const ViolationLog& Violations() const { return violations_; }

 protected:
  friend struct HostServices;

  // The services as the modules call them, each found through the record.
  virtual uint8_t IsCancelled();
  virtual int32_t GetParameter(const char* name, int32_t* value);
  virtual int32_t SetParameterDefault(const char* name, int32_t value);
  virtual int32_t GetColorParameter(const char* name, double* rgb);
  virtual int32_t SetColorParameterDefault(const char* name, const double* rgb);
  virtual int32_t SetHistogram(const char* name, ipmHistogram* histogram);
  virtual int32_t SetImageLabel(const char* name, ipmBitmapHandle bitmap);
  virtual int32_t SetText(const char* name, const char* text);
  // Image services, for images bound to this host.
  virtual int32_t BlurImage(HostImage& source, HostImage& destination, double radius, const ipmRect& rect);
  virtual ipmImage* CreateImage(HostImage& like, const ipmRect& rect);
  // `image` is null for a record the host did not make (answered only by a
  // host that claimed such records, ClaimUnknownImages).
  virtual ipmHistogram* GetHistogram(ipmImage* record, HostImage* image);
  virtual int32_t ReleaseImage(HostImage& image);

  // Image services with records that no host made come to this host from
  // now on (until it ends or another claims them).
  void ClaimUnknownImages();
  HostRecord& FullRecord() { return record_; }

 private:
  struct Parameter {
    bool declared = false;
    bool isColor = false;
    int32_t defaultValue = 0;
    Color defaultColor;
    std::optional<int32_t> value;
    std::optional<Color> color;
  };
  // The stored control behind a read, or null (a violation) when the read
  // is not allowed. With mutex_ held.
  Parameter* Readable(const char* name, bool color, const char* service);
  bool CheckName(const char* name, const char* service);

  HostRecord record_;
  const bool checked_;
  mutable std::mutex mutex_;
  std::map<std::string, Parameter> parameters_;
  std::vector<ParameterDeclaration> declarations_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, ImageLabelRecord> labels_;
  std::map<std::string, HistogramRecord> histograms_;
  std::atomic<const std::atomic<bool>*> cancelFlag_{nullptr};
  std::atomic<bool> stopped_{false};
  std::map<const ipmImage*, std::unique_ptr<HostImage>> workImages_;
  std::atomic<int64_t> liveHistograms_{0};
  ViolationLog violations_;
};

// The host whose image services apply to an image: its bound host, else one
// process-wide host without checks.
Host& ServicesHostOf(const HostImage& image);
// The host that answers image services with records no host made: the one
// that claimed them, else that process-wide host.
Host& UnknownImagesHost();

}  // namespace ipm::host
