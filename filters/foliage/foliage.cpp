/*
 * Passes the strength and colour variant to the foliage kernel of the requested level.
 */
#include "foliage.h"

Foliage::Foliage(ipmHost* host) : cFilterBase(host) {}

template <class Level, class Sample>
int32_t Foliage::RenderLevel(const ipmRenderRequest& request) const {
  return foliage::Render<Level, Sample>(Host(), request, {strength_, colorVariant_});
}
