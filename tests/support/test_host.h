// TestHost: the one host the tests, the fuzzers and the conformance program
// drive the modules with. It is the reference host with its checks on
// (every violation logged, checked images), and on top of it records every
// service call and lets any service fail or answer as a test programs it.
//
//   ipmtest::TestHost host;
//   host.FailParameter("slider2adv", 77);   // reads of it answer 77
//   ... render ...
//   EXPECT_EQ(host.Reads().back(), "slider2adv");
//
// Calls() lists the parameter services, GetHistogram and the release of a
// histogram record in the order they came, one line each:
// "SetParameterDefault popup 0", "SetImageLabel popupa1",
// "GetParameter slider1val", "SetText RedIntegral 1.6%",
// "SetHistogram AdvancedHistogram", "GetHistogram", "release".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host_image.h"
#include "host/reference_host.h"

namespace ipmtest {

struct BlurCall {
  ipmRect rect;
  double radius;
};

// Stands in for the blur: fills `destination` over `rect` and returns a status.
using BlurFunction = std::function<int32_t(const ipm::host::HostImage& source, ipm::host::HostImage& destination,
                                           double radius, const ipmRect& rect)>;

// Counts per level that GetHistogram hands out while programmed.
struct ProgrammedHistogram {
  std::array<double, 256> red{};
  std::array<double, 256> green{};
  std::array<double, 256> blue{};
};

class TestHost : public ipm::host::Host {
 public:
  TestHost();
  ~TestHost() override;

  // --- what the filter called and showed, in call order
  std::vector<std::string> Calls() const;
  void ClearCalls();
  std::vector<std::string> Reads() const;  // names read, numbers and colours
  std::vector<ipm::host::TextRecord> Texts() const;
  std::vector<ipm::host::ImageLabelRecord> ImageLabels() const;
  std::vector<ipm::host::HistogramRecord> Histograms() const;
  std::vector<BlurCall> BlurCalls() const;
  std::vector<ipmRect> CreateImageCalls() const;
  // Also forgets the texts, labels and histograms recorded.
  void ClearShown() override;

  // --- services that fail
  // Reads of `name` answer `code` from now on, the target left alone (0 ends that).
  void FailParameter(const std::string& name, int32_t code);
  // SetImageLabel of `name` (or of every label) answers `code`, after it
  // took the bitmap as usual.
  void FailImageLabel(const std::string& name, int32_t code);
  void FailImageLabels(int32_t code);
  void FailCreateImage(bool fail);
  void FailBlur(int32_t code);  // 0 ends that
  void FailGetHistogram(bool fail);
  // A host record without parameter services, from now on.
  void DropParameterServices();

  // --- services that answer as programmed
  // BlurImage fills every plane of its destination over the rectangle with
  // `value` instead, or runs `blur` instead.
  void SetWorkImageFill(std::optional<uint16_t> value);
  void SetBlurOverride(BlurFunction blur);
  // From the first call on, GetHistogram hands out one record of its own
  // with these counts (to be changed between calls), for any image, records
  // no host made included.
  ProgrammedHistogram& ProgramHistogram();
  const ipmImage* HistogramImage() const;  // the image GetHistogram was last asked for
  int ProgrammedReleases() const;          // of the programmed record
  bool ShownTheProgrammedRecord() const;   // SetHistogram got it back last

  // --- cancelling
  // From now on, IsCancelled call number `call` (counting from 0) and every
  // later one answer "cancelled": with one call per row, a render from here
  // gets rows 0 .. call-1 done.
  void CancelAtCall(int64_t call);
  int64_t CancelQueries() const;  // the IsCancelled calls made while one was armed
  void ClearCancel() override;
  bool CancelRequested() const override;

  void HistogramReleased() override;

 protected:
  uint8_t IsCancelled() override;
  int32_t GetParameter(const char* name, int32_t* value) override;
  int32_t SetParameterDefault(const char* name, int32_t value) override;
  int32_t GetColorParameter(const char* name, double* rgb) override;
  int32_t SetColorParameterDefault(const char* name, const double* rgb) override;
  int32_t SetHistogram(const char* name, ipmHistogram* histogram) override;
  int32_t SetImageLabel(const char* name, ipmBitmapHandle bitmap) override;
  int32_t SetText(const char* name, const char* text) override;
  int32_t BlurImage(ipm::host::HostImage& source, ipm::host::HostImage& destination, double radius,
                    const ipmRect& rect) override;
  ipmImage* CreateImage(ipm::host::HostImage& like, const ipmRect& rect) override;
  ipmHistogram* GetHistogram(ipmImage* record, ipm::host::HostImage* image) override;

 private:
  struct HandedOut {
    ipmHistogram record;  // first: the release function gets its address
    TestHost* owner;
    double combined[256];
    double red[256];
    double green[256];
    double blue[256];
  };
  static void IPM_CALL ReleaseProgrammed(ipmHistogram* histogram);
  void Log(std::string call);
  template <class Target, class Read>
  int32_t RecordedRead(const char* service, const char* name, Target* target, Target* scratch, Read read);
  int32_t Failure(const std::string& name) const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> reads_;
  std::vector<ipm::host::TextRecord> texts_;
  std::vector<ipm::host::ImageLabelRecord> labels_;
  std::vector<ipm::host::HistogramRecord> histograms_;
  std::vector<BlurCall> blurCalls_;
  std::vector<ipmRect> createImageCalls_;

  std::map<std::string, int32_t> failingParameters_;
  std::map<std::string, int32_t> failingLabels_;
  int32_t failingEveryLabel_ = 0;
  bool failCreateImage_ = false;
  int32_t failBlur_ = 0;
  bool failGetHistogram_ = false;
  std::optional<uint16_t> workImageFill_;
  BlurFunction blurOverride_;
  bool programmed_ = false;
  ProgrammedHistogram programmedCounts_;
  HandedOut handedOut_{};
  const ipmImage* histogramImage_ = nullptr;
  int programmedReleases_ = 0;
  bool shownProgrammed_ = false;

  // On a cache line of its own: while counting, render threads write it on
  // every row, and the fields every call reads must not move with it.
  alignas(64) std::atomic<int64_t> cancelQueries_{0};
  alignas(64) std::atomic<int64_t> cancelAtCall_{-1};
};

}  // namespace ipmtest
