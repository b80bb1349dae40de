// ipmFilter: the base class of every filter object. The host sees only the
// ipmFilterInterface embedded in it; each entry of that table reads `self`
// and forwards to one virtual operation.
#pragma once

#include <cstdint>

#include "module/ipm_records.h"

class ipmFilter {
 public:
  explicit ipmFilter(ipmHost* host);
  virtual ~ipmFilter();

  ipmFilter(const ipmFilter&) = delete;
  ipmFilter& operator=(const ipmFilter&) = delete;

  // Operations in their slot order, with the default behaviour of each.
  virtual int32_t GetRegionOfInterest(ipmRegionRequest* request);
  virtual int32_t DescribeOutput(ipmFormatRequest* request);
  virtual int32_t GetUserInterface(const char** document);
  virtual int32_t Prepare(ipmRenderRequest* request);
  virtual int32_t Render(ipmRenderRequest* request);
  virtual int32_t UpdateDisplay(ipmDisplayRequest* request);
  virtual int32_t QueryOptions(ipmOptionsQuery* query);
  virtual int32_t ButtonPressed(ipmControlEvent* event);
  virtual int32_t IsControlEnabled(ipmControlQuery* query);
  virtual int32_t QueryA(void* unused);
  virtual int32_t QueryB(void* unused);
  virtual int32_t DeclareParameters();

  ipmFilterInterface* Interface() { return &interface_; }
  ipmHost* Host() const { return host_; }
  uint8_t PrepareFlag() const { return prepareFlag_; }

 private:
  friend struct ipmFilterThunks;

  ipmFilterInterface interface_;
  ipmHost* host_;
  uint8_t prepareFlag_ = 0;
};
