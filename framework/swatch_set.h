// cSwatchSet: the pictures of a pop-up menu's items, bitmap resources
// first .. first + count - 1, handed to the host as "popupa1" ..
// "popupa<count>". Owned copies are deleted with the set; shared images
// belong to the module.
#pragma once

#include <cstdint>

#include "module/ipm_records.h"
#include "platform/platform.h"

class cSwatchSet {
 public:
  static constexpr int kMaxItems = 9;  // items are numbered with one digit

  // A picture that fails to load stays null; the host then shows none.
  // `count` 0 makes an empty set.
  cSwatchSet(int firstResource, int count, ipm::platform::BitmapOwnership ownership);
  ~cSwatchSet();
  cSwatchSet(const cSwatchSet&) = delete;
  cSwatchSet& operator=(const cSwatchSet&) = delete;

  int Count() const { return count_; }
  ipmBitmapHandle operator[](int index) const { return bitmaps_[index]; }

  // SetImageLabel for "popupa1" .. "popupa<count>" (the last character of
  // "popupa0" becomes the item's digit); returns the last call's result.
  int32_t Declare(ipmHost* host) const;

 private:
  int count_;
  ipm::platform::BitmapOwnership ownership_;
  ipmBitmapHandle bitmaps_[kMaxItems] = {};
};
