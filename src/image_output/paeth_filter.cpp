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

// The predictor on 16-bit lanes. With estimate p = a + b - c the three distances are
// |p - a| = |b - c|, |p - b| = |a - c| and |p - c| = |(b - c) + (a - c)|, all within 16 bits.
template <class D>
hn::Vec<D> predict(D d, hn::Vec<D> left, hn::Vec<D> above, hn::Vec<D> upper_left) {
  (void)d;
  const auto above_step = hn::Sub(above, upper_left);
  const auto left_step = hn::Sub(left, upper_left);
  const auto distance_left = hn::Abs(above_step);
  const auto distance_above = hn::Abs(left_step);
  const auto distance_upper_left = hn::Abs(hn::Add(above_step, left_step));
  const auto not_left =
      hn::Or(hn::Gt(distance_left, distance_above), hn::Gt(distance_left, distance_upper_left));
  const auto not_above = hn::Gt(distance_above, distance_upper_left);
  return hn::IfThenElse(not_left, hn::IfThenElse(not_above, upper_left, above), left);
}

// Filters the Lanes(d16) bytes at `i`, which must be at least 3 bytes into the row: the bytes are
// widened to 16 bits, predicted, and narrowed back.
template <class D16>
void filter_block(D16 d16, const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
                  std::size_t i) {
  const hn::Rebind<std::uint8_t, D16> d8;
  const auto widen = [&](const std::uint8_t* bytes) {
    return hn::BitCast(d16, hn::PromoteTo(hn::Rebind<std::uint16_t, D16>(), hn::LoadU(d8, bytes)));
  };
  const auto predicted = predict(d16, widen(row + i - kPaethPixelBytes), widen(prior + i),
                                 widen(prior + i - kPaethPixelBytes));
  hn::StoreU(hn::Sub(hn::LoadU(d8, row + i), hn::DemoteTo(d8, predicted)), d8, out + i);
}

}  // namespace

void PaethFilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
                    std::size_t length) {
  const hn::ScalableTag<std::int16_t> d16;
  const std::size_t block = hn::Lanes(d16);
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
    filter_block(d16, row, prior, out, i);
  }
  if (i < length) {
    filter_block(d16, row, prior, out, length - block);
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
