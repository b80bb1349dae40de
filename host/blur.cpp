#include "host/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "host/blur_lanes.h"
#include "host/host_image.h"
#include "host/image_checks.h"

namespace ipm::host {
namespace {

using blur::Clamp;
using blur::kLanes;
using blur::Rounding;
using blur::Span;

constexpr int32_t kMaxHalfWidth = int32_t(kMaxDivisor / 2);

// The input positions a pass of half width h reads for outputs over `out`,
// within the replicated domain `domain`.
Span Widen(const Span& out, int32_t h, const Span& domain) {
  return Span{Clamp(int64_t(out.lo) - h, domain.lo, domain.hi),
              Clamp(int64_t(out.hi) + h, domain.lo, domain.hi)};
}

Rounding RoundingFor(uint32_t divisor) {
  const WidthDivider divider{divisor};
  return Rounding{divider.Multiplier(), divider.Shift(), divisor / 2};
}

// `count` samples of a row from (x, y) on the blur's 16-bit scale, or, with
// `raw`, 8-bit samples as they are.
void ReadSamples(const HostImage& image, int plane, int32_t y, int32_t x, int32_t count,
                 uint16_t* __restrict out, bool raw) {
  const int shift = raw ? 0 : 8;
  while (count > 0) {
    const HostImage::SampleRun run = image.RunAt(plane, x, y);
    const int32_t n = std::min(count, run.count);
    if (image.SampleBytes() == 1) {
      const uint8_t* __restrict in = run.data;
      for (int32_t i = 0; i < n; ++i) out[i] = uint16_t(in[i] << shift);
    } else {
      std::memcpy(out, run.data, size_t(n) * 2);
    }
    out += n;
    x += n;
    count -= n;
  }
}

// Writes `count` samples on the 16-bit scale, 8-bit ones rounded.
void WriteSamples(HostImage& image, int plane, int32_t y, int32_t x, int32_t count,
                  const uint16_t* __restrict in) {
  while (count > 0) {
    const HostImage::SampleRun run = image.RunAt(plane, x, y);
    const int32_t n = std::min(count, run.count);
    if (image.SampleBytes() == 1) {
      uint8_t* __restrict out = run.data;
      for (int32_t i = 0; i < n; ++i) out[i] = uint8_t((in[i] + 128u) >> 8);
    } else {
      std::memcpy(run.data, in, size_t(n) * 2);
    }
    in += n;
    x += n;
    count -= n;
  }
}

class Stage {
 public:
  virtual ~Stage() = default;
};

// Rows of one stage of the pipeline, produced on demand from the top down and
// kept in a ring of the last `capacity` rows. Samples are 16-bit values, or
// 32-bit window sums that a later pass divides.
template <class T>
class RowStage : public Stage {
 public:
  RowStage(const Span& rows, int32_t width, int32_t capacity)
      : rows_(rows), width_(width), capacity_(capacity),
        ring_(size_t(capacity) * size_t(width)), next_(rows.lo) {}

  const T* Row(int32_t y) {
    while (next_ <= y) {
      Produce(next_, Slot(next_));
      ++next_;
    }
    return Slot(y);
  }
  const Span& Rows() const { return rows_; }
  int32_t Width() const { return width_; }

 protected:
  virtual void Produce(int32_t y, T* out) = 0;
  T* Slot(int32_t y) { return ring_.data() + size_t((y - rows_.lo) % capacity_) * size_t(width_); }

 private:
  Span rows_;
  int32_t width_;
  int32_t capacity_;
  std::vector<T> ring_;
  int32_t next_;
};

// The three horizontal passes over the columns `columns[3]` of the source
// rows, kLanes rows at a time, straight into the ring: it keeps the window
// its consumer reads (`window` rows) and the group being made.
class HorizontalStage final : public RowStage<uint16_t> {
 public:
  HorizontalStage(const HostImage& source, int plane, const BoxPasses& passes,
                  const Span& domain, const Span (&columns)[4], const Span& rows,
                  int32_t window)
      : RowStage(rows, columns[3].Count(), window + kLanes),
        source_(source), plane_(plane), passes_(passes), domain_(domain) {
    int32_t widest = 0;
    for (int i = 0; i < 4; ++i) {
      columns_[i] = columns[i];
      widest = std::max(widest, columns[i].Count());
    }
    for (int p = 0; p < 3; ++p) rounding_[p] = RoundingFor(passes_.divisor[p]);
    rawSamples_ = source_.SampleBytes() == 1;
    const size_t lanes = size_t(widest) * kLanes;
    rowBuffer_.resize(lanes);
    for (int r = 0; r < kLanes; ++r) rows_[r] = rowBuffer_.data() + size_t(r) * size_t(widest);
    for (auto& buffer : values_) buffer.resize(lanes);
    for (auto& buffer : sums_) buffer.resize(lanes);
    scratch_.resize(lanes);
  }

 protected:
  void Produce(int32_t y, uint16_t*) override {
    if ((y - Rows().lo) % kLanes == 0) BlurGroup(y);
  }

 private:
  // Rows first .. first + kLanes - 1 (the last row repeated past the end)
  // into their ring slots; the rows past the end land in slots no row
  // still needs.
  void BlurGroup(int32_t first) {
    const Span& in0 = columns_[0];
    const int32_t n = in0.Count();
    for (int r = 0; r < kLanes; ++r) {
      ReadSamples(source_, plane_, std::min(first + r, Rows().hi), in0.lo, n, rows_[r], rawSamples_);
    }
    blur::Interleave(rows_, n, values_[0].data());
    const uint16_t* values = Passes();
    uint16_t* out[kLanes];
    for (int r = 0; r < kLanes; ++r) out[r] = Slot(first + r);
    blur::Deinterleave(values, Width(), out);
  }

  // The three passes, ping-ponging between two buffers of each kind. 8-bit
  // samples enter as they are (`raw`): their window sums stay in 16-bit
  // lanes, eight to a vector instead of four, for as long as they fit, and
  // the first dividing pass puts its sums on the 16-bit scale (times 256)
  // before it divides, so every value is that of the scaled samples.
  const uint16_t* Passes() {
    const uint16_t* values = values_[0].data();  // 16-bit values or raw sums
    const uint32_t* sums = nullptr;              // or 32-bit window sums
    bool raw = rawSamples_;
    uint64_t largestRaw = 255;
    for (int p = 0; p < 3; ++p) {
      const uint64_t width = uint64_t(2 * passes_.halfWidth[p] + 1);
      if (passes_.divides[p]) {
        uint16_t* out = Other(values, values_);
        if (values != nullptr) {
          Divide(p, values, raw, out);
        } else {
          Divide(p, sums, raw, out);
        }
        values = out;
        sums = nullptr;
        raw = false;
      } else if (raw && values != nullptr && largestRaw * width <= 65535) {
        uint16_t* out = Other(values, values_);
        Pass<false>(p, values, out, nullptr);
        values = out;
        largestRaw *= width;
      } else {
        uint32_t* out = Other(sums, sums_);
        if (values != nullptr) {
          Pass<false>(p, values, out, nullptr);
        } else {
          Pass<false>(p, sums, out, nullptr);
        }
        sums = out;
        values = nullptr;
      }
    }
    return values;
  }

  template <class T, class Buffers>
  static T* Other(const T* current, Buffers& buffers) {
    return current == buffers[0].data() ? buffers[1].data() : buffers[0].data();
  }

  template <class In>
  void Divide(int p, const In* in, bool raw, uint16_t* out) {
    if (raw) {
      Pass<true, 8>(p, in, scratch_.data(), out);
    } else {
      Pass<true>(p, in, scratch_.data(), out);
    }
  }

  template <bool kDivide, int kPreShift = 0, class In, class Sum>
  void Pass(int p, const In* in, Sum* sums, uint16_t* out) {
    const int32_t h = passes_.halfWidth[p];
    const Span& target = columns_[p + 1];
    blur::BoxLanes<kDivide, kPreShift>(in, columns_[p].lo, domain_, target.lo - h, target.Count(), h,
                                       rounding_[p], sums, out);
  }

  const HostImage& source_;
  int plane_;
  BoxPasses passes_;
  Span domain_;
  Span columns_[4];
  Rounding rounding_[3];
  bool rawSamples_ = false;  // 8-bit samples as they are, not times 256
  std::vector<uint16_t> rowBuffer_;
  uint16_t* rows_[kLanes];
  std::vector<uint16_t> values_[2];
  std::vector<uint32_t> sums_[2];
  std::vector<uint32_t> scratch_;
};

// One vertical pass: a running sum per column, moved down one row at a time.
// A pass that writes 16-bit values keeps its sums apart and divides them; one
// that writes 32-bit values hands them on whole, so its previous output row
// (still in its ring) is the running sum.
template <class In, class Out>
class VerticalStage final : public RowStage<Out> {
  static constexpr bool kDivides = std::is_same<Out, uint16_t>::value;

 public:
  VerticalStage(RowStage<In>& input, int32_t halfWidth, uint32_t divisor, const Span& domain,
                const Span& rows, int32_t capacity)
      : RowStage<Out>(rows, input.Width(), std::max(capacity, kDivides ? 1 : 2)),
        input_(input), h_(halfWidth), domain_(domain), rounding_(RoundingFor(divisor)),
        sums_(kDivides ? size_t(input.Width()) : 0, 0) {}

 protected:
  void Produce(int32_t y, Out* __restrict out) override {
    const int32_t width = this->Width();
    const Rounding k = rounding_;  // in registers: the stores cannot alias it
    uint32_t* __restrict sums = kDivides ? sums_.data() : reinterpret_cast<uint32_t*>(out);
    if (y == this->Rows().lo) {
      std::fill(sums, sums + width, 0u);
      for (int32_t d = -h_; d <= h_; ++d) {
        const In* __restrict row = input_.Row(Clamp(int64_t(y) + d, domain_.lo, domain_.hi));
        for (int32_t x = 0; x < width; ++x) sums[x] += row[x];
      }
      if constexpr (kDivides) {
        for (int32_t x = 0; x < width; ++x) out[x] = Divide(sums[x], k);
      }
      return;
    }
    const In* __restrict entering = input_.Row(Clamp(int64_t(y) + h_, domain_.lo, domain_.hi));
    const In* __restrict leaving = input_.Row(Clamp(int64_t(y) - 1 - h_, domain_.lo, domain_.hi));
    if constexpr (kDivides) {
      for (int32_t x = 0; x < width; ++x) {
        sums[x] += uint32_t(entering[x]) - uint32_t(leaving[x]);
        out[x] = Divide(sums[x], k);
      }
    } else {
      const uint32_t* __restrict previous = this->Slot(y - 1);
      for (int32_t x = 0; x < width; ++x) {
        out[x] = previous[x] + uint32_t(entering[x]) - uint32_t(leaving[x]);
      }
    }
  }

 private:
  static uint16_t Divide(uint32_t sum, const Rounding& k) {
    return uint16_t((uint64_t(sum + k.half) * uint64_t(k.multiplier)) >> k.shift);
  }

  RowStage<In>& input_;
  int32_t h_;
  Span domain_;
  Rounding rounding_;
  std::vector<uint32_t> sums_;
};

struct VerticalPass {
  int32_t halfWidth;
  uint32_t divisor;
  Span domain;
  Span rows;
  int32_t capacity;
};

template <class Out, class In>
RowStage<Out>* AddVertical(std::vector<std::unique_ptr<Stage>>& stages, RowStage<In>& input,
                           const VerticalPass& pass) {
  auto stage = std::make_unique<VerticalStage<In, Out>>(input, pass.halfWidth, pass.divisor,
                                                        pass.domain, pass.rows, pass.capacity);
  RowStage<Out>* added = stage.get();
  stages.push_back(std::move(stage));
  return added;
}

void BlurPlane(const HostImage& source, HostImage& destination, int plane,
               const BoxPasses& passes, const ipmRect& out) {
  const ipmRect& area = source.Extent();
  const Span xDomain{area.x, area.x + area.width - 1};
  const Span yDomain{area.y, area.y + area.height - 1};
  // Positions each pass needs, from the output back to the source.
  Span columns[4];
  Span rows[4];
  columns[3] = Span{out.x, out.x + out.width - 1};
  rows[3] = Span{out.y, out.y + out.height - 1};
  for (int p = 2; p >= 0; --p) {
    columns[p] = Widen(columns[p + 1], passes.halfWidth[p], xDomain);
    rows[p] = Widen(rows[p + 1], passes.halfWidth[p], yDomain);
  }

source.AwaitRows(rows[0].hi + 1);
  // Each vertical pass keeps its input's window of 2 h + 2 rows alive.
  std::vector<std::unique_ptr<Stage>> stages;
  auto horizontal = std::make_unique<HorizontalStage>(source, plane, passes, xDomain, columns,
                                                      rows[0], 2 * passes.halfWidth[0] + 2);
  RowStage<uint16_t>* values = horizontal.get();
  RowStage<uint32_t>* sums = nullptr;
  stages.push_back(std::move(horizontal));
  for (int p = 0; p < 3; ++p) {
    const int32_t h = passes.halfWidth[p];
    const uint32_t divisor = passes.divisor[p];
    const int32_t capacity = p < 2 ? 2 * passes.halfWidth[p + 1] + 2 : 1;
    const VerticalPass pass{h, divisor, yDomain, rows[p + 1], capacity};
    if (passes.divides[p]) {
      values = values != nullptr ? AddVertical<uint16_t>(stages, *values, pass)
                                 : AddVertical<uint16_t>(stages, *sums, pass);
      sums = nullptr;
    } else {
      sums = values != nullptr ? AddVertical<uint32_t>(stages, *values, pass)
                               : AddVertical<uint32_t>(stages, *sums, pass);
      values = nullptr;
    }
  }

  for (int32_t y = out.y; y < out.y + out.height; ++y) {
    WriteSamples(destination, plane, y, out.x, out.width, values->Row(y));
  }
}

}  // namespace

BoxPasses BoxPassesForRadius(double radius) {
  BoxPasses passes;
  if (radius > 0.0 && std::isfinite(radius)) {
    const double variance = (radius / 3.0) * (radius / 3.0);
    int32_t lower = int32_t(std::min(std::floor(std::sqrt(4.0 * variance + 1.0)), 65535.0));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const double w = lower;
    const double ideal = (12.0 * variance - 3.0 * w * w - 12.0 * w - 9.0) / (-4.0 * w - 4.0);
    const int32_t narrow = int32_t(std::clamp(std::lround(ideal), 0L, 3L));
    for (int p = 0; p < 3; ++p) {
      const int32_t width = p < narrow ? lower : lower + 2;
      passes.halfWidth[p] = std::min((width - 1) / 2, kMaxHalfWidth);
    }
  }
  // Divide as late as the 32-bit sums allow.
  uint64_t product = 1;
  for (int p = 0; p < 3; ++p) {
    product *= uint64_t(2 * passes.halfWidth[p] + 1);
    const uint64_t next = p < 2 ? uint64_t(2 * passes.halfWidth[p + 1] + 1) : 0;
    passes.divides[p] = p == 2 || product * next > kMaxDivisor;
    passes.divisor[p] = passes.divides[p] ? uint32_t(product) : 1;
    if (passes.divides[p]) product = 1;
  }
  return passes;
}

WidthDivider::WidthDivider(uint32_t width) : half_(width / 2) {
  // floor(n / width) == (n * m) >> (N + L) for every n < 2^N when
  // m = ceil(2^(N + L) / width) and 2^L >= width; sums stay below 2^(16 + L),
  // so N = 16 + L. For widths up to 2^15, m < 2^32: one 32 x 32 -> 64-bit
  // multiplication per sample.
  uint32_t log = 0;
  while ((1u << log) < width) ++log;
  shift_ = 16 + 2 * log;
  multiplier_ = uint32_t(((uint64_t(1) << shift_) + width - 1) / width);
}

int32_t BlurImage(const HostImage& source, HostImage& destination, double radius,
                  const ipmRect& rect) {
  if (source.PixelType() != destination.PixelType() || source.Width() != destination.Width() ||
      source.Height() != destination.Height()) {
    return 2;
  }
  if (IsEmpty(source.Extent())) return 3;
  const ipmRect out = Intersect(
      Intersect(rect, ipmRect{0, 0, destination.Width(), destination.Height()}),
      destination.Extent());
  if (IsEmpty(out)) return 0;
  const BoxPasses passes = BoxPassesForRadius(radius);
  // Every sample of `out` is written below: a deferred unwritten pattern
  // goes only around it.
  if (ImageChecks* checks = destination.Checks()) checks->FillUnwrittenOutside(out);
  for (int plane = 0; plane < source.Channels(); ++plane) {
    BlurPlane(source, destination, plane, passes, out);
  }
  return 0;
}

}  // namespace ipm::host
