// A recording host for the clipping statistics tests of the Photo Styler
// Varitone: its own ipmHost record that logs every parameter and histogram
// call in order and hands out a histogram record with counts the test
// programs (any doubles, a total of 0 included), counting its releases.
// The reference host draws its histograms from real images; these tests need
// exact counts and the order of the calls around the release.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "module/ipm_records.h"

namespace psv_test {

class RecordingHost {
 public:
  RecordingHost() {
    parameters_.GetParameter = &GetParameter;
    parameters_.SetParameterDefault = &SetParameterDefault;
    parameters_.SetHistogram = &SetHistogram;
    parameters_.SetImageLabel = &SetImageLabel;
    parameters_.SetText = &SetText;
    images_.GetHistogram = &GetHistogram;
    holder_.record.parameters = &parameters_;
    holder_.record.images = &images_;
    holder_.owner = this;
    histogram_.record.release = &Release;
    histogram_.owner = this;
    current_ = this;
  }
  ~RecordingHost() {
    if (current_ == this) current_ = nullptr;
  }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  ipmHost* Record() { return &holder_.record; }
  // A host record without parameter services, from now on.
  void DropParameterServices() { holder_.record.parameters = nullptr; }

  // Counts per level that the next GetHistogram hands out.
  std::array<double, 256> red{}, green{}, blue{};
  bool giveHistogram = true;
  int32_t imageLabelResult = 0;  // what SetImageLabel answers

  // Every call, in order: "GetHistogram", "SetText RedIntegral 1.6%",
  // "SetHistogram AdvancedHistogram", "release", "SetParameterDefault popup 0", ...
  std::vector<std::string> calls;
  const ipmImage* histogramImage = nullptr;  // the image GetHistogram was asked for
  // The record's arrays as SetHistogram saw them.
  std::array<double, 256> shownCombined{}, shownRed{}, shownGreen{}, shownBlue{};
  bool shownOwnRecord = false;  // SetHistogram got the record GetHistogram gave
  int releases = 0;

 private:
  struct Holder {
    ipmHost record;  // first: the filter hands back its address
    RecordingHost* owner;
  };
  struct Histogram {
    ipmHistogram record;  // first, as above
    RecordingHost* owner;
    double combined[256];
    double red[256];
    double green[256];
    double blue[256];
  };

  static RecordingHost& Of(ipmHost* host) { return *reinterpret_cast<Holder*>(host)->owner; }

  static int32_t IPM_CALL GetParameter(ipmHost* host, const char* name, int32_t*) {
    Of(host).calls.push_back(std::string("GetParameter ") + name);
    return 0;
  }
  static int32_t IPM_CALL SetParameterDefault(ipmHost* host, const char* name, int32_t value) {
    Of(host).calls.push_back(std::string("SetParameterDefault ") + name + " " + std::to_string(value));
    return 0;
  }
  static int32_t IPM_CALL SetImageLabel(ipmHost* host, const char* name, ipmBitmapHandle) {
    Of(host).calls.push_back(std::string("SetImageLabel ") + name);
    return Of(host).imageLabelResult;
  }
  static int32_t IPM_CALL SetText(ipmHost* host, const char* name, const char* text) {
    Of(host).calls.push_back(std::string("SetText ") + name + " " + text);
    return 0;
  }
  static int32_t IPM_CALL SetHistogram(ipmHost* host, const char* name, ipmHistogram* h) {
    RecordingHost& self = Of(host);
    self.calls.push_back(std::string("SetHistogram ") + name);
    self.shownOwnRecord = h == &self.histogram_.record;
    for (int i = 0; i < 256; ++i) {
      self.shownCombined[i] = h->combined[i];
      self.shownRed[i] = h->red[i];
      self.shownGreen[i] = h->green[i];
      self.shownBlue[i] = h->blue[i];
    }
    return 0;
  }
  static ipmHistogram* IPM_CALL GetHistogram(ipmImage* image) {
    // Image services receive no host: the recording host made last answers
    // (tests use one at a time).
    RecordingHost& self = *current_;
    self.calls.push_back("GetHistogram");
    self.histogramImage = image;
    if (!self.giveHistogram) return nullptr;
    Histogram& h = self.histogram_;
    for (int i = 0; i < 256; ++i) {
      h.combined[i] = 0;
      h.red[i] = self.red[i];
      h.green[i] = self.green[i];
      h.blue[i] = self.blue[i];
    }
    h.record.combined = h.combined;
    h.record.red = h.red;
    h.record.green = h.green;
    h.record.blue = h.blue;
    return &h.record;
  }
  static void IPM_CALL Release(ipmHistogram* h) {
    RecordingHost& self = *reinterpret_cast<Histogram*>(h)->owner;
    self.calls.push_back("release");
    ++self.releases;
  }

  static inline RecordingHost* current_ = nullptr;

  Holder holder_{};
  ipmParameterServices parameters_{};
  ipmImageServices images_{};
  Histogram histogram_{};
};

}  // namespace psv_test
