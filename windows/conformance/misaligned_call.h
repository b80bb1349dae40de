// The real host is a 32-bit program from another compiler, whose calls keep
// the stack only 4-byte aligned. On 32-bit Windows the conformance program
// calls each Render through a thunk that leaves the stack at every offset
// from a 16-byte boundary in turn, so a module that relies on GCC's 16-byte
// assumption (an SSE load of an aligned local) faults here as it would in
// the host. Elsewhere the table passes Render through unchanged.
#pragma once

#include "module/ipm_records.h"

namespace conformance {

class MisalignedRenderTable {
 public:
  explicit MisalignedRenderTable(ipmFilterInterface* filter);
  MisalignedRenderTable(const MisalignedRenderTable&) = delete;
  MisalignedRenderTable& operator=(const MisalignedRenderTable&) = delete;

  // A copy of the filter's table: every entry finds the object through
  // `self`, so the copy drives the same object.
  ipmFilterInterface* Interface() { return &table_.copy; }

 private:
  struct Table {
    ipmFilterInterface copy;  // first: the entries receive its address
    decltype(ipmFilterInterface::Render) render;
  };
  static int32_t IPM_CALL Render(ipmFilterInterface* filter, ipmRenderRequest* request);

  Table table_;
};

}  // namespace conformance
