// A small stand-in filter, driven through the same table as a module's:
// Render writes the inverted source (max - value) into the destination,
// reading through one read lock and writing through one write lock per call.
// Knobs make it misbehave the ways real filters can.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "module/ipm_records.h"

namespace fake {

struct Behaviour {
  int32_t margin = 0;            // GetRegionOfInterest widens by this much
  int32_t prepareStatus = 0;
  int32_t renderStatus = 0;      // returned by renders whose rect starts at failAt
  ipmRect failAt{-1, -1, 0, 0};
  bool strayWrite = false;       // one sample just right of the rectangle's last row
  bool leaveSourceLocked = false;
  bool checkCancelPerRow = true;
  const char* readInPrepare = nullptr;  // a control read with GetParameter
  bool deleteOnRelease = false;  // for filters made with new, as modules do
};

class FakeFilter {
 public:
  explicit FakeFilter(ipmHost* host, Behaviour behaviour = {});
  ipmFilterInterface* Interface() { return &interface_; }
  bool released() const { return released_; }

  // "ROI (x, y, w x h)", "Prepare (x, y, w x h)", "Render (x, y, w x h)",
  // "UpdateDisplay", in call order.
  std::vector<std::string> Calls() const;

  // The table's entries.
  int32_t RegionOfInterest(ipmRegionRequest* request);
  int32_t Prepare(ipmRenderRequest* request);
  int32_t Render(ipmRenderRequest* request);
  int32_t UpdateDisplay(ipmDisplayRequest* request);
  // Marks the filter released, or deletes it when the behaviour says so.
  void Release();

 private:
  void Log(std::string call);

  ipmFilterInterface interface_;
  ipmHost* host_;
  Behaviour behaviour_;
  bool released_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

std::string ToText(const ipmRect& r);

}  // namespace fake
