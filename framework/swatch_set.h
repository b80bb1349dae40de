// cSwatchSet: the pictures of a pop-up menu's items, bitmap resources
// first .. first + N - 1, handed to the host as "popupa1" .. "popupaN".
// Owned copies are deleted with the set; shared images belong to the module.
#pragma once

#include <cstdint>

#include "module/ipm_records.h"
#include "platform/platform.h"

namespace ipm {

// SetImageLabel for "popupa1" .. "popupa<count>" (the last character of
// "popupa0" becomes the item's digit); returns the last call's result.
int32_t DeclareSwatches(ipmHost* host, const ipmBitmapHandle* swatches, int count);

}  // namespace ipm

template <int N>
class cSwatchSet {
  static_assert(N >= 1 && N <= 9, "items are numbered with one digit");

 public:
  // A picture that fails to load stays null; the host then shows none.
  cSwatchSet(int firstResource, ipm::platform::BitmapOwnership ownership) : ownership_(ownership) {
    for (int i = 0; i < N; ++i) bitmaps_[i] = ipm::platform::LoadBitmapResource(firstResource + i, ownership);
  }
  ~cSwatchSet() {
    if (ownership_ != ipm::platform::BitmapOwnership::kOwned) return;
    for (ipmBitmapHandle bitmap : bitmaps_) ipm::platform::DeleteBitmap(bitmap);
  }
  cSwatchSet(const cSwatchSet&) = delete;
  cSwatchSet& operator=(const cSwatchSet&) = delete;

  int32_t Declare(ipmHost* host) const { return ipm::DeclareSwatches(host, bitmaps_, N); }
  ipmBitmapHandle operator[](int index) const { return bitmaps_[index]; }

 private:
  ipm::platform::BitmapOwnership ownership_;
  ipmBitmapHandle bitmaps_[N] = {};
};
