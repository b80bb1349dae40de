// FilterInstance: the host's handle on one filter object. Every call goes
// through the filter's ipmFilterInterface; the instance tracks the object's
// state and logs calls out of order in the host's violation log: a Render
// before any Prepare, a Prepare while a Render runs, any call after Release.
// A call after Release is not forwarded and answers kReleasedFilter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "module/ipm_records.h"

namespace ipm::host {

class Host;

constexpr int32_t kReleasedFilter = -1;

class FilterInstance {
 public:
  // Wraps an interface made for `host`. `keepAlive` holds whatever the
  // interface's code depends on (the loaded module) until the instance ends.
  FilterInstance(Host& host, ipmFilterInterface* filter, std::string identifier = {},
                 std::shared_ptr<const void> keepAlive = nullptr);
  // Releases the filter object unless that has happened.
  ~FilterInstance();
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  // Empty when `filter` is a usable table (version 3, `self` set, every
  // entry present); otherwise what is wrong with it.
  static std::string CheckInterface(const ipmFilterInterface* filter);

  Host& GetHost() const { return host_; }
  ipmFilterInterface* Interface() const { return filter_; }
  const std::string& Identifier() const { return identifier_; }
  bool Released() const { return released_; }
  bool Prepared() const { return prepares_ > 0; }
  int64_t PrepareCalls() const { return prepares_; }
  int64_t RenderCalls() const { return renders_; }

  int32_t DescribeOutput(ipmFormatRequest& request);
  int32_t GetRegionOfInterest(ipmRegionRequest& request);
  int32_t GetUserInterface(const char** document);
  int32_t Prepare(ipmRenderRequest& request);
  int32_t Render(ipmRenderRequest& request);
  int32_t ButtonPressed(const char* control);
  int32_t IsControlEnabled(const char* control, bool* enabled);
  int32_t UpdateDisplay(ipmImage* image);
  int32_t QueryOptions(ipmOptionsQuery& query);
  int32_t QueryA();
  int32_t QueryB();
  int32_t Release();

 private:
  bool Usable(const char* call);

  Host& host_;
  ipmFilterInterface* filter_;
  std::string identifier_;
  std::shared_ptr<const void> keepAlive_;
  std::atomic<bool> released_{false};
  std::atomic<int64_t> prepares_{0};
  std::atomic<int64_t> renders_{0};
  std::atomic<int32_t> rendersRunning_{0};
};

}  // namespace ipm::host
