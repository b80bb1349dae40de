#include "framework/swatch_set.h"

namespace ipm {

int32_t DeclareSwatches(ipmHost* host, const ipmBitmapHandle* swatches, int count) {
  if (host == nullptr || host->parameters == nullptr) return 0;
  char name[] = "popupa0";
  int32_t status = 0;
  for (int i = 0; i < count; ++i) {
    name[sizeof name - 2] = char('1' + i);
    status = host->parameters->SetImageLabel(host, name, swatches[i]);
  }
  return status;
}

}  // namespace ipm
