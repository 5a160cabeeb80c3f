// paeth_filter.cpp - PNG's Paeth filter for rows of 3-byte pixels, SSE2 and portable
#include "image_output/paeth_filter.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tilegrab {
namespace {

// Filters bytes [begin, end) of the row; a neighbour left of the row is 0.
void filter_bytes_portable(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                           std::uint8_t* out, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const bool has_left = i >= kPaethPixelBytes;
    const std::uint8_t left = has_left ? row[i - kPaethPixelBytes] : 0;
    const std::uint8_t upper_left = has_left ? prior[i - kPaethPixelBytes] : 0;
    out[i] = static_cast<std::uint8_t>(row[i] - paeth_predictor(left, prior[i], upper_left));
  }
}

}  // namespace

void paeth_filter_row_portable(std::span<const std::uint8_t> row,
                               std::span<const std::uint8_t> prior, std::uint8_t* out) {
  filter_bytes_portable(row, prior, out, 0, row.size());
}

#if defined(__SSE2__)
namespace {

constexpr std::size_t kVectorBytes = sizeof(__m128i);

__m128i load(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

__m128i absolute_16(__m128i value) {
  return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

// Lanes of `if_set` where `mask` is all ones, of `if_clear` where it is all zeros.
__m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

// The predictor for eight 16-bit lanes. With estimate p = a + b - c the three distances are
// |p - a| = |b - c|, |p - b| = |a - c| and |p - c| = |(b - c) + (a - c)|, all within 16 bits.
__m128i predict_16(__m128i left, __m128i above, __m128i upper_left) {
  const __m128i above_step = _mm_sub_epi16(above, upper_left);
  const __m128i left_step = _mm_sub_epi16(left, upper_left);
  const __m128i distance_left = absolute_16(above_step);
  const __m128i distance_above = absolute_16(left_step);
  const __m128i distance_upper_left = absolute_16(_mm_add_epi16(above_step, left_step));
  const __m128i not_left = _mm_or_si128(_mm_cmpgt_epi16(distance_left, distance_above),
                                        _mm_cmpgt_epi16(distance_left, distance_upper_left));
  const __m128i not_above = _mm_cmpgt_epi16(distance_above, distance_upper_left);
  return select(not_left, select(not_above, upper_left, above), left);
}

// Filters the 16 bytes at `i`, which must be at least 3 bytes into the row.
void filter_vector(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out,
                   std::size_t i) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i current = load(row + i);
  const __m128i left = load(row + i - kPaethPixelBytes);
  const __m128i above = load(prior + i);
  const __m128i upper_left = load(prior + i - kPaethPixelBytes);
  const __m128i low = predict_16(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(above, zero),
                                 _mm_unpacklo_epi8(upper_left, zero));
  const __m128i high = predict_16(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(above, zero),
                                  _mm_unpackhi_epi8(upper_left, zero));
  const __m128i predicted = _mm_packus_epi16(low, high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(current, predicted));
}

}  // namespace

void paeth_filter_row_sse2(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                           std::uint8_t* out) {
  const std::size_t length = row.size();
  if (length < kPaethPixelBytes + kVectorBytes) {
    filter_bytes_portable(row, prior, out, 0, length);
    return;
  }
  // The first pixel has no left neighbour; every later byte can take its neighbours from the
  // rows themselves. Each output byte depends only on the input rows, so the last block may
  // overlap the one before it.
  filter_bytes_portable(row, prior, out, 0, kPaethPixelBytes);
  std::size_t i = kPaethPixelBytes;
  for (; i + kVectorBytes <= length; i += kVectorBytes) {
    filter_vector(row.data(), prior.data(), out, i);
  }
  if (i < length) {
    filter_vector(row.data(), prior.data(), out, length - kVectorBytes);
  }
}
#endif

}  // namespace tilegrab
