// paeth_filter.cpp - PNG's Paeth filter for rows of 3-byte pixels, once for every vector width
//
// Highway compiles this file once per instruction set (foreach_target.h); the best one the
// processor runs is called (common/simd_dispatch.hpp).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image_output/paeth_filter.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must follow foreach_target.h.
#include <hwy/highway.h>

#include "common/simd_dispatch.hpp"
#include "image_output/paeth_filter.hpp"

HWY_BEFORE_NAMESPACE();
namespace tilegrab::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Filters bytes [begin, end) one at a time; a neighbour left of the row is 0.
void filter_bytes_one_by_one(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
                             std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const bool has_left = i >= kPaethPixelBytes;
    const std::uint8_t left = has_left ? row[i - kPaethPixelBytes] : 0;
    const std::uint8_t upper_left = has_left ? prior[i - kPaethPixelBytes] : 0;
    out[i] = static_cast<std::uint8_t>(row[i] - paeth_predictor(left, prior[i], upper_left));
  }
}

// |x - y| of bytes, exact: one of the two saturated differences is 0.
template <class V>
V byte_distance(V x, V y) {
  return hn::Or(hn::SaturatedSub(x, y), hn::SaturatedSub(y, x));
}

// x <= y for bytes as unsigned numbers, which Highway 1.0 does not compare directly.
template <class V>
auto at_most(V x, V y) {
  return hn::Eq(hn::Min(x, y), x);
}

// The predictor on whole bytes. With estimate p = a + b - c the three distances are
// |p - a| = |b - c|, |p - b| = |a - c| and |p - c| = |(b - c) + (a - c)|. The last is the sum of
// the first two where b - c and a - c have the same sign, else their difference. The sum may
// pass 255: it is then saturated, which keeps it at least as large as either of the others, and
// so keeps the choice.
template <class D>
hn::Vec<D> predict(D d, hn::Vec<D> left, hn::Vec<D> above, hn::Vec<D> upper_left) {
  const auto distance_left = byte_distance(above, upper_left);
  const auto distance_above = byte_distance(left, upper_left);
  const auto same_sign = hn::Eq(hn::VecFromMask(d, at_most(upper_left, above)),
                                hn::VecFromMask(d, at_most(upper_left, left)));
  const auto distance_upper_left =
      hn::IfThenElse(same_sign, hn::SaturatedAdd(distance_left, distance_above),
                     byte_distance(distance_left, distance_above));
  const auto left_nearest =
      hn::And(at_most(distance_left, distance_above), at_most(distance_left, distance_upper_left));
  const auto above_nearer = at_most(distance_above, distance_upper_left);
  return hn::IfThenElse(left_nearest, left, hn::IfThenElse(above_nearer, above, upper_left));
}

// Filters the Lanes(d) bytes at `i`, which must be at least 3 bytes into the row.
template <class D>
void filter_block(D d, const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
                  std::size_t i) {
  const auto predicted =
      predict(d, hn::LoadU(d, row + i - kPaethPixelBytes), hn::LoadU(d, prior + i),
              hn::LoadU(d, prior + i - kPaethPixelBytes));
  hn::StoreU(hn::Sub(hn::LoadU(d, row + i), predicted), d, out + i);
}

}  // namespace

void PaethFilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
                    std::size_t length) {
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t block = hn::Lanes(d);
  if (length < kPaethPixelBytes + block) {
    filter_bytes_one_by_one(row, prior, out, 0, length);
    return;
  }
  // The first pixel has no left neighbour; every later byte can take its neighbours from the
  // rows themselves. Each output byte depends only on the input rows, so the last block may
  // overlap the one before it.
  filter_bytes_one_by_one(row, prior, out, 0, kPaethPixelBytes);
  std::size_t i = kPaethPixelBytes;
  for (; i + block <= length; i += block) {
    filter_block(d, row, prior, out, i);
  }
  if (i < length) {
    filter_block(d, row, prior, out, length - block);
  }
}

}  // namespace tilegrab::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tilegrab {

TILEGRAB_EXPORT_KERNEL(PaethFilterRow);

void paeth_filter_row(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                      std::uint8_t* out) {
  TILEGRAB_KERNEL(PaethFilterRow)(row.data(), prior.data(), out, row.size());
}

}  // namespace tilegrab
#endif
