#include "foliage.h"

Foliage::Foliage(ipmHost* host) : cFilterBase(host) {}
