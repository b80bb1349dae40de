/*
 * Forwards each call to the filter's function table, passing the table itself as the first
 * argument, and returns the filter's status unchanged. Usable stands before every forwarded call
 * and turns it away once released_ is set. Prepare and Render also share counters, from which
 * calls in the wrong order are noticed; such calls are logged but still go through. The
 * constructor does not check the table, so CheckInterface has to be called beforehand.
 */
#include "host/filter_instance.h"

#include "host/reference_host.h"

namespace ipm::host {

FilterInstance::FilterInstance(Host& host, ipmFilterInterface* filter, std::string identifier,
                               std::shared_ptr<const void> keepAlive)
    : host_(host), filter_(filter), identifier_(std::move(identifier)),
      keepAlive_(std::move(keepAlive)) {}

// Members are destroyed after this body, so keepAlive_ still holds the filter's code while Release
// runs.
FilterInstance::~FilterInstance() {
  if (!released_) Release();
}

std::string FilterInstance::CheckInterface(const ipmFilterInterface* filter) {
  if (filter == nullptr) return "no filter interface";
  // The version is tested before the other fields, since their meaning depends on it.
  if (filter->version != 3) {
    return "filter interface version " + std::to_string(filter->version) + ", expected 3";
  }
  if (filter->self == nullptr) return "filter interface without its object";
  const bool complete = filter->Release && filter->DescribeOutput &&
                        filter->GetRegionOfInterest && filter->GetUserInterface &&
                        filter->Prepare && filter->Render && filter->ButtonPressed &&
                        filter->IsControlEnabled && filter->UpdateDisplay &&
                        filter->QueryOptions && filter->QueryA && filter->QueryB;
  return complete ? std::string() : "filter interface with a missing entry";
}

// Logs the refused call by name; the caller then answers kReleasedFilter without touching filter_.
bool FilterInstance::Usable(const char* call) {
  if (!released_) return true;
  host_.RecordViolation(std::string(call) + " after Release of " + identifier_);
  return false;
}

int32_t FilterInstance::DescribeOutput(ipmFormatRequest& request) {
  if (!Usable("DescribeOutput")) return kReleasedFilter;
  return filter_->DescribeOutput(filter_, &request);
}

int32_t FilterInstance::GetRegionOfInterest(ipmRegionRequest& request) {
  if (!Usable("GetRegionOfInterest")) return kReleasedFilter;
  return filter_->GetRegionOfInterest(filter_, &request);
}

int32_t FilterInstance::GetUserInterface(const char** document) {
  if (!Usable("GetUserInterface")) return kReleasedFilter;
  return filter_->GetUserInterface(filter_, document);
}

int32_t FilterInstance::Prepare(ipmRenderRequest& request) {
  if (!Usable("Prepare")) return kReleasedFilter;
  // Prepare rewrites the tables a running Render reads.
  if (rendersRunning_ > 0) host_.RecordViolation("Prepare during a Render of " + identifier_);
  // Counted before the call and whatever its status, so Prepared() tells that Prepare was called,
  // not that it succeeded.
  ++prepares_;
  return filter_->Prepare(filter_, &request);
}

int32_t FilterInstance::Render(ipmRenderRequest& request) {
  if (!Usable("Render")) return kReleasedFilter;
  if (prepares_ == 0) host_.RecordViolation("Render before any Prepare of " + identifier_);
  ++renders_;
  // A count rather than a flag, so that when two renders overlap and one ends, Prepare still sees
  // the other.
  ++rendersRunning_;
  const int32_t status = filter_->Render(filter_, &request);
  --rendersRunning_;
  return status;
}

int32_t FilterInstance::ButtonPressed(const char* control) {
  if (!Usable("ButtonPressed")) return kReleasedFilter;
  ipmControlEvent event{control};
  return filter_->ButtonPressed(filter_, &event);
}

int32_t FilterInstance::IsControlEnabled(const char* control, bool* enabled) {
  if (!Usable("IsControlEnabled")) return kReleasedFilter;
  // The answer starts at 0, so a filter that leaves it alone reads as disabled. After Release,
  // *enabled is not written at all.
  ipmControlQuery query{control, 0};
  const int32_t status = filter_->IsControlEnabled(filter_, &query);
  if (enabled != nullptr) *enabled = query.enabled != 0;
  return status;
}

int32_t FilterInstance::UpdateDisplay(ipmImage* image) {
  if (!Usable("UpdateDisplay")) return kReleasedFilter;
  ipmDisplayRequest request{0, image};
  return filter_->UpdateDisplay(filter_, &request);
}

int32_t FilterInstance::QueryOptions(ipmOptionsQuery& query) {
  if (!Usable("QueryOptions")) return kReleasedFilter;
  return filter_->QueryOptions(filter_, &query);
}

int32_t FilterInstance::QueryA() {
  if (!Usable("QueryA")) return kReleasedFilter;
  return filter_->QueryA(filter_, nullptr);
}

int32_t FilterInstance::QueryB() {
  if (!Usable("QueryB")) return kReleasedFilter;
  return filter_->QueryB(filter_, nullptr);
}

int32_t FilterInstance::Release() {
  if (!Usable("Release")) return kReleasedFilter;
  // Set before the call, so the destructor does not release a second time and calls made while the
  // filter is being released are already refused. keepAlive_ is not dropped here but stays until
  // the instance ends.
  released_ = true;
  return filter_->Release(filter_);
}

}  // namespace ipm::host
