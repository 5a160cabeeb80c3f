// mixed_rows.cpp - frame rows of two planes whose colours add, sixteen pixels at a time
#include "render/mixed_rows.hpp"

#include <cstring>

#include "common/failure_report.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define TILEGRAB_MIXED_ROW_SSSE3 1
#include <immintrin.h>
#endif

namespace tilegrab {

MixComponents split_mix_components(const PlanePalette& primary, const PlanePalette& secondary) {
  MixComponents components{};
  for (std::size_t entry = 0; entry < kPlanePaletteSize; ++entry) {
    for (const auto& [palette, tables] :
         {std::pair{&primary, &components.primary}, std::pair{&secondary, &components.secondary}}) {
      const Rgb& color = (*palette)[entry];
      (*tables)[0][entry] = color.red;
      (*tables)[1][entry] = color.green;
      (*tables)[2][entry] = color.blue;
    }
  }
  return components;
}

#ifdef TILEGRAB_MIXED_ROW_SSSE3

namespace {

constexpr std::size_t kBlockPixels = kIndexBlock;                   // 16
constexpr std::size_t kBlockBytes = kBlockPixels * kBytesPerPixel;  // 48
constexpr std::size_t kVectorBytes = 16;
constexpr std::size_t kBlockVectors = kBlockBytes / kVectorBytes;  // 3
constexpr std::uint8_t kNoByte = 0x80;                             // a shuffle index that gives 0

// kInterleave[v][c]: the shuffle that moves component c of sixteen pixels to its places in
// output vector v of the block, zero elsewhere.
using ShuffleMask = std::array<std::uint8_t, kVectorBytes>;
constexpr auto kInterleave = [] {
  std::array<std::array<ShuffleMask, kBytesPerPixel>, kBlockVectors> masks{};
  for (std::size_t v = 0; v < kBlockVectors; ++v) {
    for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
      for (std::size_t byte = 0; byte < kVectorBytes; ++byte) {
        const std::size_t position = v * kVectorBytes + byte;
        masks[v][c][byte] = position % kBytesPerPixel == c
                                ? static_cast<std::uint8_t>(position / kBytesPerPixel)
                                : kNoByte;
      }
    }
  }
  return masks;
}();

__attribute__((target("ssse3"))) __m128i load(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The three output vectors of sixteen pixels from their primary and secondary indexes.
struct Block {
  __m128i vectors[kBlockVectors];
};

struct Tables {
  __m128i primary[kBytesPerPixel];
  __m128i secondary[kBytesPerPixel];
  __m128i interleave[kBlockVectors][kBytesPerPixel];
};

__attribute__((target("ssse3"))) Block mix_block(const Tables& tables, __m128i primary,
                                                 __m128i secondary) {
  // A sum s below 16 becomes s * 16 + 8: the shift runs on 16-bit lanes, and the mask drops the
  // bit a byte's sum pushes into its neighbour. Sums from 16 up are set to 255 by the comparison.
  constexpr int kStepShift = 4;
  const __m128i kStepBits = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i kMidStep = _mm_set1_epi8(8);
  const __m128i kLargestUnsaturated = _mm_set1_epi8(kPlanePaletteSize - 1);
  __m128i components[kBytesPerPixel];
  for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
    const __m128i sum = _mm_add_epi8(_mm_shuffle_epi8(tables.primary[c], primary),
                                     _mm_shuffle_epi8(tables.secondary[c], secondary));
    const __m128i steps = _mm_and_si128(_mm_slli_epi16(sum, kStepShift), kStepBits);
    components[c] =
        _mm_or_si128(_mm_or_si128(steps, kMidStep), _mm_cmpgt_epi8(sum, kLargestUnsaturated));
  }
  Block block;
  for (std::size_t v = 0; v < kBlockVectors; ++v) {
    block.vectors[v] =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(components[0], tables.interleave[v][0]),
                                  _mm_shuffle_epi8(components[1], tables.interleave[v][1])),
                     _mm_shuffle_epi8(components[2], tables.interleave[v][2]));
  }
  return block;
}

}  // namespace

bool mixed_row_vector_supported() {
  return __builtin_cpu_supports("ssse3");
}

__attribute__((target("ssse3"))) void write_mixed_row_vector(const MixComponents& components,
                                                             PaddedIndexRow primary,
                                                             PaddedIndexRow secondary,
                                                             std::uint8_t* out) {
  Tables tables;
  for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
    tables.primary[c] = load(components.primary[c].data());
    tables.secondary[c] = load(components.secondary[c].data());
    for (std::size_t v = 0; v < kBlockVectors; ++v) {
      tables.interleave[v][c] = load(kInterleave[v][c].data());
    }
  }

  std::size_t x = 0;
  for (; x + kBlockPixels <= kFrameWidth; x += kBlockPixels) {
    const Block block = mix_block(tables, load(primary.data() + x), load(secondary.data() + x));
    for (std::size_t v = 0; v < kBlockVectors; ++v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * kBytesPerPixel + v * kVectorBytes),
                       block.vectors[v]);
    }
  }
  // The row's last pixels: the block reads spare indexes past the row, and only the row's own
  // bytes are stored.
  constexpr std::size_t kTailBytes = (kFrameWidth % kBlockPixels) * kBytesPerPixel;
  static_assert(kTailBytes <= kBlockBytes);
  if constexpr (kTailBytes > 0) {
    const Block block = mix_block(tables, load(primary.data() + x), load(secondary.data() + x));
    std::uint8_t bytes[kBlockBytes];
    for (std::size_t v = 0; v < kBlockVectors; ++v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + v * kVectorBytes), block.vectors[v]);
    }
    std::memcpy(out + x * kBytesPerPixel, bytes, kTailBytes);
  }
}

#else

bool mixed_row_vector_supported() {
  return false;
}

void write_mixed_row_vector(const MixComponents&, PaddedIndexRow, PaddedIndexRow, std::uint8_t*) {
  stop_on_internal_error("vector mixed rows called on a processor without them",
                         std::source_location::current());
}

#endif

}  // namespace tilegrab
