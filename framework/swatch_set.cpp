/*
 * Loads consecutive bitmap resources and labels pop-up items with them; the count clamped at
 * construction bounds the load, label and delete loops alike.
 */
#include "framework/swatch_set.h"

cSwatchSet::cSwatchSet(int firstResource, int count, ipm::platform::BitmapOwnership ownership)
    : count_(count < 0 ? 0 : (count > kMaxItems ? kMaxItems : count)), ownership_(ownership) {
  for (int i = 0; i < count_; ++i) bitmaps_[i] = ipm::platform::LoadBitmapResource(firstResource + i, ownership);
}

cSwatchSet::~cSwatchSet() {
  if (ownership_ != ipm::platform::BitmapOwnership::kOwned) return;
  for (int i = 0; i < count_; ++i) ipm::platform::DeleteBitmap(bitmaps_[i]);
}

int32_t cSwatchSet::Declare(ipmHost* host) const {
  if (host == nullptr || host->parameters == nullptr) return 0;
  char name[] = "popupa0";
  int32_t status = 0;
  for (int i = 0; i < count_; ++i) {
    // sizeof counts the terminating zero, so this is index 6; i = 8 writes '9', the last digit
    // kMaxItems allows.
    name[sizeof name - 2] = char('1' + i);
    status = host->parameters->SetImageLabel(host, name, bitmaps_[i]);
  }
  return status;
}
