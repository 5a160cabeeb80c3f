// paeth_filter_test.cpp - the Paeth filter, for every instruction set it is built for, against
// the predictor as PNG defines it
#include "image_output/paeth_filter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "support/simd_targets.hpp"

namespace tilegrab {
namespace {

using testing::for_each_simd_target;

// PNG's definition, written out as the standard gives it.
std::uint8_t standard_predictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) {
    return static_cast<std::uint8_t>(a);
  }
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Every byte of `out` checked against the definition, neighbours taken from the rows.
void expect_filtered(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& prior,
                     const std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= 3 ? row[i - 3] : 0;
    const int c = i >= 3 ? prior[i - 3] : 0;
    const auto expected = static_cast<std::uint8_t>(row[i] - standard_predictor(a, prior[i], c));
    ASSERT_EQ(out[i], expected) << "at byte " << i << " of " << row.size();
  }
}

// The filter as every instruction set computes it, against the definition.
void expect_every_filter_right(const std::vector<std::uint8_t>& row,
                               const std::vector<std::uint8_t>& prior) {
  for_each_simd_target([&] {
    std::vector<std::uint8_t> out(row.size(), 0x5A);
    paeth_filter_row(row, prior, out.data());
    expect_filtered(row, prior, out);
  });
}

// A filtered byte is x - P(a, b, c) mod 256, where the predictor P depends only on the left,
// above and upper-left bytes. So all 256^4 combinations are covered by checking P on all 256^3
// triples and the subtraction on every x. The rows are laid out in pixel pairs: the first pixel
// of a pair holds a (in the row) and c (in the row above) for its three bytes, the second holds
// x and b, so the second pixel's three bytes see three chosen triples. Every byte, the first
// pixels' too, is checked against the definition, in whole vector blocks and in the scalar head.
TEST(PaethFilter, EveryNeighbourTriple) {
  constexpr std::size_t kPairsPerRow = 65536;
  constexpr std::uint32_t kTriples = 1U << 24;
  std::vector<std::uint8_t> row(kPairsPerRow * 6);
  std::vector<std::uint8_t> prior(row.size());
  std::uint32_t triple = 0;
  while (triple < kTriples) {
    for (std::size_t pair = 0; pair < kPairsPerRow; ++pair) {
      for (std::size_t channel = 0; channel < 3; ++channel, ++triple) {
        const std::uint32_t t = triple % kTriples;
        const std::size_t first = pair * 6 + channel;
        row[first] = static_cast<std::uint8_t>(t >> 16);          // a
        prior[first + 3] = static_cast<std::uint8_t>(t >> 8);     // b
        prior[first] = static_cast<std::uint8_t>(t);              // c
        row[first + 3] = static_cast<std::uint8_t>(t * 131 + 7);  // x
      }
    }
    expect_every_filter_right(row, prior);
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

TEST(PaethFilter, EveryCurrentByteForTiesAndExtremes) {
  const std::uint8_t triples[][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                                     {0, 0, 255}, {255, 255, 0},   {10, 20, 15}, {200, 7, 103}};
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> prior;
  for (const auto& t : triples) {
    for (int x = 0; x < 256; ++x) {
      row.insert(row.end(), {t[0], static_cast<std::uint8_t>(x)});
      prior.insert(prior.end(), {t[2], t[1]});
    }
  }
  // Spread the pairs out to the 3-byte pixel layout: byte i's left neighbour is i - 3.
  std::vector<std::uint8_t> wide_row;
  std::vector<std::uint8_t> wide_prior;
  for (std::size_t i = 0; i < row.size(); i += 2) {
    wide_row.insert(wide_row.end(), {row[i], row[i], row[i], row[i + 1], row[i + 1], row[i + 1]});
    wide_prior.insert(wide_prior.end(),
                      {prior[i], prior[i], prior[i], prior[i + 1], prior[i + 1], prior[i + 1]});
  }
  expect_every_filter_right(wide_row, wide_prior);
}

// Short rows and every length around the vector width: the head, the blocks and the
// overlapping last block.
TEST(PaethFilter, EveryRowLengthUpToAFewBlocks) {
  std::mt19937 random(5);
  for (std::size_t length = 1; length <= 80; ++length) {
    std::vector<std::uint8_t> row(length);
    std::vector<std::uint8_t> prior(length);
    for (std::size_t i = 0; i < length; ++i) {
      row[i] = static_cast<std::uint8_t>(random());
      prior[i] = static_cast<std::uint8_t>(random());
    }
    expect_every_filter_right(row, prior);
  }
}

}  // namespace
}  // namespace tilegrab
