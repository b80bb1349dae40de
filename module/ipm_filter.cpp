/*
 * Joins the host's table of plain function pointers to the virtual operations of a filter object,
 * and gives each operation its default answer. The constructor fills the table embedded in the
 * object and points self back at that object. A host call enters a static thunk, which reads self,
 * answers 0 when there is none, and otherwise runs the virtual method with exceptions turned into
 * a status. Release ends the object and the table with it, so it must be the last call.
 */
#include "module/ipm_filter.h"

#include <cstring>

#include "module/ipm_status.h"

// The free functions of the host-visible table. No exception reaches the
// host: the only one the modules can raise is an allocation failure (a tone
// curve's table, a smoothing buffer), which becomes kStatusOutOfMemory. A
// table without an object answers as a released one would.
struct ipmFilterThunks {
  static ipmFilter* Self(ipmFilterInterface* fi) { return fi ? fi->self : nullptr; }

  // The lambdas passed in capture the thunk's arguments by reference, which holds because they run
  // before the thunk returns. Whatever is thrown, the host sees the same code, 85.
  template <class Call>
  static int32_t Guarded(Call call) noexcept {
    try {
      return call();
    } catch (...) {
      return ipm::kStatusOutOfMemory;
    }
  }

  static int32_t IPM_CALL Release(ipmFilterInterface* fi) {
    ipmFilter* self = Self(fi);
    if (self != nullptr) delete self;
    return 0;
  }
  static int32_t IPM_CALL DescribeOutput(ipmFilterInterface* fi, ipmFormatRequest* r) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->DescribeOutput(r); }) : 0;
  }
  static int32_t IPM_CALL GetRegionOfInterest(ipmFilterInterface* fi, ipmRegionRequest* r) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->GetRegionOfInterest(r); }) : 0;
  }
  static int32_t IPM_CALL GetUserInterface(ipmFilterInterface* fi, const char** document) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->GetUserInterface(document); }) : 0;
  }
  static int32_t IPM_CALL Prepare(ipmFilterInterface* fi, ipmRenderRequest* r) {
    ipmFilter* self = Self(fi);
    if (self == nullptr) return 0;
    // Reset ahead of the virtual call, so an override of Prepare starts from 0 without calling the
    // base, and a failed Prepare does not keep the old value.
    self->prepareFlag_ = 0;
    return Guarded([&] { return self->Prepare(r); });
  }
  static int32_t IPM_CALL Render(ipmFilterInterface* fi, ipmRenderRequest* r) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->Render(r); }) : 0;
  }
  static int32_t IPM_CALL ButtonPressed(ipmFilterInterface* fi, ipmControlEvent* e) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->ButtonPressed(e); }) : 0;
  }
  static int32_t IPM_CALL IsControlEnabled(ipmFilterInterface* fi, ipmControlQuery* q) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->IsControlEnabled(q); }) : 0;
  }
  static int32_t IPM_CALL UpdateDisplay(ipmFilterInterface* fi, ipmDisplayRequest* r) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->UpdateDisplay(r); }) : 0;
  }
  static int32_t IPM_CALL QueryOptions(ipmFilterInterface* fi, ipmOptionsQuery* q) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->QueryOptions(q); }) : 0;
  }
  static int32_t IPM_CALL QueryA(ipmFilterInterface* fi, void* p) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->QueryA(p); }) : 0;
  }
  static int32_t IPM_CALL QueryB(ipmFilterInterface* fi, void* p) {
    ipmFilter* self = Self(fi);
    return self ? Guarded([&] { return self->QueryB(p); }) : 0;
  }
};

ipmFilter::ipmFilter(ipmHost* host) : host_(host) {
  interface_.version = 3;
  // With this back pointer a copied table would still lead to the first object, so the class must
  // stay non-copyable.
  interface_.self = this;
  interface_.Release = &ipmFilterThunks::Release;
  interface_.DescribeOutput = &ipmFilterThunks::DescribeOutput;
  interface_.GetRegionOfInterest = &ipmFilterThunks::GetRegionOfInterest;
  interface_.GetUserInterface = &ipmFilterThunks::GetUserInterface;
  interface_.Prepare = &ipmFilterThunks::Prepare;
  interface_.Render = &ipmFilterThunks::Render;
  interface_.ButtonPressed = &ipmFilterThunks::ButtonPressed;
  interface_.IsControlEnabled = &ipmFilterThunks::IsControlEnabled;
  interface_.UpdateDisplay = &ipmFilterThunks::UpdateDisplay;
  interface_.QueryOptions = &ipmFilterThunks::QueryOptions;
  interface_.QueryA = &ipmFilterThunks::QueryA;
  interface_.QueryB = &ipmFilterThunks::QueryB;
}

ipmFilter::~ipmFilter() {
  // A stale table must not lead back to a freed object.
  interface_.self = nullptr;
}

// Fits a filter whose output pixel depends on the same source pixel alone; one that reads
// neighbours has to override this and widen needed.
int32_t ipmFilter::GetRegionOfInterest(ipmRegionRequest* request) {
  if (request != nullptr) request->needed = request->requested;
  return 0;
}

int32_t ipmFilter::DescribeOutput(ipmFormatRequest* request) {
  if (request != nullptr) std::memcpy(request->output, request->input, sizeof request->output);
  return 0;
}

int32_t ipmFilter::GetUserInterface(const char** document) {
  // Success with a null document means there is none, so the caller has to test the pointer and
  // not just the status.
  if (document != nullptr) *document = nullptr;
  return 0;
}

int32_t ipmFilter::Prepare(ipmRenderRequest*) { return 0; }
int32_t ipmFilter::Render(ipmRenderRequest*) { return 0; }
int32_t ipmFilter::UpdateDisplay(ipmDisplayRequest*) { return 0; }

int32_t ipmFilter::QueryOptions(ipmOptionsQuery* query) {
  if (query != nullptr) {
    query->flagA = 1;
    query->flagB = 1;
  }
  return 0;
}

int32_t ipmFilter::ButtonPressed(ipmControlEvent*) { return 0; }

int32_t ipmFilter::IsControlEnabled(ipmControlQuery* query) {
  if (query != nullptr) query->enabled = 1;
  return 0;
}

// The one default that returns 1; a table without an object still answers 0 here.
int32_t ipmFilter::QueryA(void*) { return 1; }
int32_t ipmFilter::QueryB(void*) { return 0; }
// Not in the host's table: CreateFilter calls it once the factory has returned, when virtual
// dispatch reaches the derived class, and ignores the result.
int32_t ipmFilter::DeclareParameters() { return 0; }
