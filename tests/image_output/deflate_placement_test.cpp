// deflate_placement_test.cpp - a frame's zlib stream is the same bytes wherever the compressor's
// igzip state lives in memory
//
// igzip hashes one early input position from the state's address (see zlib_stream.cpp): that
// position lands in the level 1 hash bucket crc32c((uint32_t)(address >> 16)) & 8191, and a
// stream may change with that bucket. The state is placed once in every bucket, at addresses
// 64 KiB apart in one reserved region (8192 consecutive placements reach only about half of
// the buckets; the region spans 65536), for screens of the bundled sample whose stream igzip
// alone lets change.
#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <sys/mman.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "decoder/decode_pass.hpp"
#include "image_output/png_scanlines.hpp"
#include "image_output/zlib_stream.hpp"
#include "render/render_frame.hpp"
#include "support/corpus.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr std::size_t kPlacementStep = std::size_t{64} << 10;
constexpr std::size_t kRegionPlacements = 65536;
constexpr std::size_t kBuckets = 8192;  // igzip's level 1 hash table
constexpr unsigned kBucketAddressShift = 16;
// Screens of samples/demo.cdg (mode cdg, after that many packs) whose stream plain igzip writes
// in two ways, depending on where its state is.
constexpr std::size_t kSensitiveScreens[] = {5630, 5753, 5778};

// The scanlines of the sample's screen after `packs` packs, as the PNG writer compresses them.
std::vector<std::uint8_t> scanlines_after(std::size_t packs) {
  const std::vector<std::uint8_t> file = read_file(demo_sample_path());
  DecodePass pass(DecodeMode::cdg);
  for (std::size_t index = 0; index < packs; ++index) {
    (void)pass.apply(pack_at(file, index));
  }
  const FrameImage frame = render_frame(pass.state(), DecodeMode::cdg);
  constexpr ImageSize kFrameSize{kFrameWidth, kFrameHeight};
  std::vector<std::uint8_t> scanlines(scanlines_bytes(kFrameSize));
  filter_scanlines(kFrameSize, frame.bytes(), scanlines);
  return scanlines;
}

// The hash bucket igzip's faulty branch puts a position in, for a state at `address`: the SSE4.2
// CRC-32C instruction, as igzip hashes, on the address shifted as the branch shifts it.
#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::size_t bucket_of(std::uintptr_t address) {
  return __builtin_ia32_crc32si(0, static_cast<std::uint32_t>(address >> kBucketAddressShift)) &
         (kBuckets - 1);
}
bool buckets_known() {
  return __builtin_cpu_supports("sse4.2");
}
#else
std::size_t bucket_of(std::uintptr_t) {
  return 0;
}
bool buckets_known() {  // igzip's other bodies do not hash the state's address
  return false;
}
#endif

// One region of address space, and in it a placement for a state in every bucket. Only the
// pages of the placement in use are ever backed by memory.
class PlacementRegion {
 public:
  PlacementRegion() {
    size_ = kRegionPlacements * kPlacementStep + kPlacementStep + sizeof(isal_zstream);
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
      return;
    }
    base_ = static_cast<std::uint8_t*>(mapped);
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(base_) + kPlacementStep - 1) &
                                 ~(std::uintptr_t{kPlacementStep} - 1);
    for (std::size_t index = 0; index < kRegionPlacements; ++index) {
      const std::uintptr_t address = first + index * kPlacementStep;
      std::optional<std::uintptr_t>& place = places_[bucket_of(address)];
      if (!place) {
        place = address;
        ++buckets_reached_;
      }
    }
  }
  ~PlacementRegion() {
    if (base_ != nullptr) {
      ::munmap(base_, size_);
    }
  }
  PlacementRegion(const PlacementRegion&) = delete;
  PlacementRegion& operator=(const PlacementRegion&) = delete;

  std::size_t buckets_reached() const { return buckets_reached_; }

  // Runs `use` on a fresh state in bucket `bucket`, then gives its pages back.
  template <typename Use>
  void with_state_in(std::size_t bucket, Use&& use) {
    auto* const place = reinterpret_cast<std::uint8_t*>(*places_[bucket]);
    use(*new (place) isal_zstream);
    ::madvise(place, sizeof(isal_zstream), MADV_DONTNEED);
  }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::array<std::optional<std::uintptr_t>, kBuckets> places_{};
  std::size_t buckets_reached_ = 0;
};

// A region with a state in every bucket, or a skip where the buckets cannot be told.
#define TILEGRAB_PLACEMENT_REGION(region)                                       \
  if (!buckets_known()) {                                                       \
    GTEST_SKIP() << "igzip hashes without the SSE4.2 CRC-32C instruction here"; \
  }                                                                             \
  PlacementRegion region;                                                       \
  ASSERT_EQ(region.buckets_reached(), kBuckets) << "the region reaches too few buckets"

std::string compress_with(ZlibCompressor& compressor, std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> output(input.size() + input.size() / 64 + 4096);
  compressor.start(input);
  std::size_t end = 0;
  while (!compressor.finished()) {
    const Result<std::size_t> written =
        compressor.compress_into(std::span<std::uint8_t>(output).subspan(end));
    if (!written) {
      ADD_FAILURE() << written.error().text();
      return {};
    }
    end += *written;
  }
  return std::string(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(end));
}

// igzip called the plain way: the whole input in one call, as a zlib stream at level 1.
std::string compress_plainly(isal_zstream& state, std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> level_buffer(ISAL_DEF_LVL1_DEFAULT);
  std::vector<std::uint8_t> output(input.size() + 4096);
  isal_deflate_init(&state);
  state.level = 1;
  state.level_buf = level_buffer.data();
  state.level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
  state.gzip_flag = IGZIP_ZLIB;
  state.end_of_stream = 1;
  state.next_in = const_cast<std::uint8_t*>(input.data());
  state.avail_in = static_cast<std::uint32_t>(input.size());
  state.next_out = output.data();
  state.avail_out = static_cast<std::uint32_t>(output.size());
  while (state.internal_state.state != ZSTATE_END) {
    if (isal_deflate(&state) != COMP_OK) {
      ADD_FAILURE() << "igzip failed";
      return {};
    }
  }
  return std::string(output.begin(), output.begin() + (state.next_out - output.data()));
}

// Every placement of the state gives the same stream, and that stream holds the scanlines.
TEST(DeflatePlacement, EveryAddressOfTheStateGivesTheSameStream) {
  TILEGRAB_PLACEMENT_REGION(region);
  for (const std::size_t packs : kSensitiveScreens) {
    SCOPED_TRACE("screen after " + std::to_string(packs) + " packs");
    const std::vector<std::uint8_t> input = scanlines_after(packs);
    std::set<std::string> streams;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      region.with_state_in(bucket, [&](isal_zstream& state) {
        ZlibCompressor compressor(state);
        streams.insert(compress_with(compressor, input));
      });
    }
    ASSERT_EQ(streams.size(), 1U);
    std::vector<std::uint8_t> inflated(input.size() + 1);
    uLongf inflated_size = inflated.size();
    const std::string& stream = *streams.begin();
    ASSERT_EQ(uncompress(inflated.data(), &inflated_size,
                         reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
              Z_OK);
    inflated.resize(inflated_size);
    EXPECT_TRUE(inflated == input);
  }
}

// The screens above are ones that igzip, called the plain way, writes in more than one way: so
// the test above shows the workaround at work. When this fails, the library no longer has the
// fault, and the first call of zlib_stream.cpp can go back to taking the whole input.
TEST(DeflatePlacement, PlainIgzipStillChangesTheseStreamsWithTheAddress) {
  TILEGRAB_PLACEMENT_REGION(region);
  std::size_t sensitive = 0;
  for (const std::size_t packs : kSensitiveScreens) {
    const std::vector<std::uint8_t> input = scanlines_after(packs);
    std::set<std::string> streams;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      region.with_state_in(
          bucket, [&](isal_zstream& state) { streams.insert(compress_plainly(state, input)); });
    }
    sensitive += streams.size() > 1 ? 1 : 0;
  }
  EXPECT_EQ(sensitive, std::size(kSensitiveScreens));
}

}  // namespace
}  // namespace tilegrab::testing
