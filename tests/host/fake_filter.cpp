/*
 * Builds a filter whose function table leads back to an ordinary C++ object, so that a host can
 * drive it as it would a module's filter. The host calls a free entry function, Self recovers the
 * object from the table's self field, and the object's method does the work. Region, prepare,
 * render and display calls are logged under a mutex before anything else happens, so even a
 * failing call leaves its trace. The remaining entries, apart from release, give fixed answers and
 * touch no object state. The behaviour given at construction decides margins, failures and
 * misconduct.
 */
#include "fake_filter.h"

#include <cstring>

namespace fake {
namespace {

// Undoes the cast made in the constructor; it is valid only for a table that a FakeFilter filled
// in.
FakeFilter* Self(ipmFilterInterface* fi) { return reinterpret_cast<FakeFilter*>(fi->self); }

int32_t IPM_CALL ReleaseEntry(ipmFilterInterface* fi) {
  // Release may delete the object, and the table fi points to lies inside it, so nothing may use
  // fi after this call.
  Self(fi)->Release();
  return 0;
}
int32_t IPM_CALL DescribeOutputEntry(ipmFilterInterface*, ipmFormatRequest*) { return 0; }
int32_t IPM_CALL RegionEntry(ipmFilterInterface* fi, ipmRegionRequest* r) {
  return Self(fi)->RegionOfInterest(r);
}
int32_t IPM_CALL UserInterfaceEntry(ipmFilterInterface*, const char** document) {
  *document = nullptr;
  return 0;
}
int32_t IPM_CALL PrepareEntry(ipmFilterInterface* fi, ipmRenderRequest* r) {
  return Self(fi)->Prepare(r);
}
int32_t IPM_CALL RenderEntry(ipmFilterInterface* fi, ipmRenderRequest* r) {
  return Self(fi)->Render(r);
}
int32_t IPM_CALL ButtonEntry(ipmFilterInterface*, ipmControlEvent*) { return 0; }
int32_t IPM_CALL EnabledEntry(ipmFilterInterface*, ipmControlQuery* q) {
  q->enabled = 1;
  return 0;
}
int32_t IPM_CALL DisplayEntry(ipmFilterInterface* fi, ipmDisplayRequest* r) {
  return Self(fi)->UpdateDisplay(r);
}
int32_t IPM_CALL OptionsEntry(ipmFilterInterface*, ipmOptionsQuery*) { return 0; }
int32_t IPM_CALL QueryAEntry(ipmFilterInterface*, void*) { return 1; }
int32_t IPM_CALL QueryBEntry(ipmFilterInterface*, void*) { return 0; }

bool Same(const ipmRect& a, const ipmRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Ranges are half open: a tile at x 0 with width 64 holds 0 to 63, and 64 belongs to its
// neighbour. The result points into the set's own tile array, or is null when no tile holds the
// point.
const ipmTile* TileAt(const ipmTileSet& set, int32_t x, int32_t y) {
  for (int32_t i = 0; i < set.count; ++i) {
    const ipmTile& t = set.tiles[i];
    if (x >= t.x && x < t.x + t.width && y >= t.y && y < t.y + t.height) return &t;
  }
  return nullptr;
}

// Takes image coordinates and subtracts the tile's origin. In a 16-bit tile at (64, 0), the sample
// of plane 1 at (66, 1) lies at planeStride + rowStride + 4 bytes. The 64-bit factors keep large
// strides from overflowing an int.
uint8_t* SampleAt(const ipmTile& t, int plane, int32_t x, int32_t y, int bytes) {
  return t.data + int64_t(plane) * t.planeStride + int64_t(y - t.y) * t.rowStride +
         int64_t(x - t.x) * bytes;
}

}  // namespace

std::string ToText(const ipmRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

FakeFilter::FakeFilter(ipmHost* host, Behaviour behaviour) : host_(host), behaviour_(behaviour) {
  // The values follow the order of the record's fields, so a change there must be repeated here.
  // The first is the table version. The self pointer refers to this very object, which therefore
  // has to stay where it was built.
  interface_ = ipmFilterInterface{3,
                                  reinterpret_cast<ipmFilter*>(this),
                                  &ReleaseEntry,
                                  &DescribeOutputEntry,
                                  &RegionEntry,
                                  &UserInterfaceEntry,
                                  &PrepareEntry,
                                  &RenderEntry,
                                  &ButtonEntry,
                                  &EnabledEntry,
                                  &DisplayEntry,
                                  &OptionsEntry,
                                  &QueryAEntry,
                                  &QueryBEntry};
}

void FakeFilter::Log(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> FakeFilter::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // logging.
  return calls_;
}

int32_t FakeFilter::RegionOfInterest(ipmRegionRequest* request) {
  Log("ROI " + ToText(request->requested));
  const int32_t m = behaviour_.margin;
  // Grows the rectangle by the margin on all four sides without clamping it to the image: with a
  // margin of 2, (0, 0, 20 x 20) becomes (-2, -2, 24 x 24).
  request->needed = ipmRect{request->requested.x - m, request->requested.y - m,
                            request->requested.width + 2 * m, request->requested.height + 2 * m};
  return 0;
}

int32_t FakeFilter::Prepare(ipmRenderRequest* request) {
  Log("Prepare " + ToText(request->rect));
  // The value read is dropped; the call itself is what counts. If it fails, its status is returned
  // in place of prepareStatus.
  if (behaviour_.readInPrepare != nullptr) {
    int32_t value = 0;
    const int32_t status =
        host_->parameters->GetParameter(host_, behaviour_.readInPrepare, &value);
    if (status != 0) return status;
  }
  return behaviour_.prepareStatus;
}

int32_t FakeFilter::Render(ipmRenderRequest* request) {
  Log("Render " + ToText(request->rect));
  const ipmRect rect = request->rect;
  // The whole rectangle must match, size included, so the default failAt of zero size matches no
  // rectangle that has pixels. Returning before the locks are taken leaves nothing locked.
  if (Same(rect, behaviour_.failAt)) return behaviour_.renderStatus;
  ipmImage* source = request->source;
  ipmImage* destination = request->destination;
  const int bytes = source->pixelType == ipmPixelGrey16 || source->pixelType == ipmPixelRGB48 ? 2 : 1;
  const int32_t max = bytes == 1 ? 255 : 65535;

  ipmTileSet in{};
  ipmTileSet out{};
  source->operations->LockRegion(source, &rect, ipmLockRead, &in);
  destination->operations->LockRegion(destination, &rect, ipmLockWrite, &out);
  // Writes go through the first tile alone and so rely on it covering the whole rectangle, whereas
  // the source tile is looked up for each pixel.
  const ipmTile& target = out.tiles[0];
  for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
    // Leaving the loop rather than the method lets the unlocks below still run. The rows not
    // reached stay unwritten, and the status is still 0.
    if (behaviour_.checkCancelPerRow && host_->IsCancelled(host_) != 0) break;
    for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
      const ipmTile* tile = TileAt(in, x, y);
      for (int plane = 0; plane < 3; ++plane) {
        // Cleared first because an 8-bit sample fills only one of the two bytes; this relies on
        // the low byte coming first in memory.
        uint16_t v = 0;
        std::memcpy(&v, SampleAt(*tile, plane, x, y, bytes), size_t(bytes));
        v = uint16_t(max - v);
        std::memcpy(SampleAt(target, plane, x, y, bytes), &v, size_t(bytes));
      }
    }
  }
  // Only the first plane is hit, and the write comes before the unlock, while the tile's pointer
  // is still valid.
  if (behaviour_.strayWrite) {
    *SampleAt(target, 0, rect.x + rect.width, rect.y + rect.height - 1, bytes) = 0x11;
  }
  destination->operations->UnlockRegion(destination, &out);
  if (!behaviour_.leaveSourceLocked) source->operations->UnlockRegion(source, &in);
  return 0;
}

void FakeFilter::Release() {
  released_ = true;
  // Nothing may follow the delete, as the object's members are gone by then.
  if (behaviour_.deleteOnRelease) delete this;
}

int32_t FakeFilter::UpdateDisplay(ipmDisplayRequest* request) {
  Log("UpdateDisplay");
  (void)request;
  return 0;
}

}  // namespace fake
