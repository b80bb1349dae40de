// One case of the module fuzzer, decoded from the fuzzer's bytes: the filter,
// its control values, the pictures, the requests and what the host does
// wrong along the way. The same case is then rendered at every level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "host/host_image.h"
#include "host/reference_host.h"
#include "module/ipm_records.h"

namespace ipmfuzz {

struct ControlValue {
  std::string name;
  bool isColor = false;
  std::optional<int32_t> value;                // none: the declared default
  std::optional<std::array<double, 3>> color;  // none: the declared default
};

struct HostFaults {
  std::string failedParameter;  // empty: every read succeeds
  int32_t parameterCode = 0;
  bool failCreateImage = false;
  int32_t blurCode = 0;  // 0: the blur succeeds
  bool failGetHistogram = false;
  bool sourceLendsNoTiles = false;       // read locks of the source (and its work images)
  bool destinationLendsNoTiles = false;  // the destination's write lock
  std::optional<int64_t> cancelAtCall;
};

struct RenderCase {
  size_t filter = 0;
  std::vector<ControlValue> controls;
  int32_t width = 1;
  int32_t height = 1;
  int32_t sourceType = 24;       // what the source record says
  int32_t destinationType = 24;  // what the destination record says
  ipm::host::ImageLayout sourceLayout;
  ipm::host::ImageLayout destinationLayout;
  std::vector<uint16_t> samples;  // source samples, cycled over the picture
  std::vector<ipmRect> rects;
  double scale = 1.0;
  HostFaults faults;
};

bool IsPixelType(int32_t type);
bool IsSixteenBit(int32_t type);

// The filter's index comes first, so that the rest can follow the controls
// that filter declares (in declaration order).
size_t DecodeFilter(FuzzBytes& bytes, size_t filterCount);
RenderCase DecodeCase(FuzzBytes& bytes, size_t filter,
                      const std::vector<ipm::host::ParameterDeclaration>& declared);

// One line per field, for the report of a failing case.
std::string Describe(const RenderCase& c, const std::string& identifier);

}  // namespace ipmfuzz
