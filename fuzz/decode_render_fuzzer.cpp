// decode_render_fuzzer.cpp - decodes and renders arbitrary packs in either decode mode
//
// After every pack each field must be in range, a pack decodes exactly like its twin with other P
// and Q bits (bits 7 and 6 of the command and instruction bytes), (the pixel memories, a pass over
// 86400 bytes, are checked with every render), and a pack that reports no change must leave the
// rendered frame byte for byte as it was. Rendering is the slow part, so a pack is rendered before
// and after only when it moved some byte of the state while reporting no change; a pack that left
// the whole state equal cannot have changed the frame. Out-of-bounds reads in the renderer are
// caught by AddressSanitizer and by the bounds-checked containers of this build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "decoder/apply_pack.hpp"
#include "decoder/display_state.hpp"
#include "frame_properties.hpp"
#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "render/render_frame.hpp"
#include "state_ranges.hpp"

namespace tilegrab::fuzzing {
namespace {

// Renders of unchanged packs per input; the rest of the input is still decoded and checked.
constexpr int kMaxUnchangedRenderChecks = 8;

bool decoded_in(std::uint8_t command, DecodeMode mode) {
  return command == kGraphicsCommand ||
         (command == kExtendedGraphicsCommand && mode == DecodeMode::cdeg);
}

// The pack at `bytes` with other P and Q bits in its command and instruction bytes, chosen by
// `index` so that every combination turns up.
std::array<std::uint8_t, kPackBytes> p_and_q_twin(const std::uint8_t* bytes, std::size_t index) {
  constexpr std::uint8_t kPAndQBits = 0xC0;
  std::array<std::uint8_t, kPackBytes> twin;
  std::memcpy(twin.data(), bytes, kPackBytes);
  twin[0] ^= static_cast<std::uint8_t>((index % 3 + 1) << 6) & kPAndQBits;
  twin[1] ^= static_cast<std::uint8_t>((index / 3 % 3 + 1) << 6) & kPAndQBits;
  return twin;
}

}  // namespace
}  // namespace tilegrab::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilegrab;
  using namespace tilegrab::fuzzing;

  const PackInput input = split_pack_input(data, size);
  const auto live = std::make_unique<DisplayState>();
  const auto before = std::make_unique<DisplayState>();
  const auto twin_state = std::make_unique<DisplayState>();
  check_state_ranges(*live, input.mode);

  int render_checks = 0;
  const std::size_t count = pack_count(input.packs);
  for (std::size_t index = 0; index < count; ++index) {
    const Pack pack = pack_at(input.packs, index);
    const bool touches_state =
        pack.command() == kGraphicsCommand || pack.command() == kExtendedGraphicsCommand;
    if (!touches_state) {
      FUZZ_CHECK(!apply_pack(*live, pack, input.mode), "a pack passed over is never changed");
      continue;
    }
    *before = *live;
    *twin_state = *live;
    const bool changed = apply_pack(*live, pack, input.mode);
    const auto twin_bytes = p_and_q_twin(input.packs.data() + index * kPackBytes, index);
    FUZZ_CHECK(apply_pack(*twin_state, Pack(std::span<const std::uint8_t, kPackBytes>(twin_bytes)),
                          input.mode) == changed &&
                   *twin_state == *live,
               "the P and Q bits of the command and instruction bytes change nothing");
    if (!decoded_in(pack.command(), input.mode)) {
      FUZZ_CHECK(!changed && *live == *before, "a pack passed over leaves the state untouched");
      continue;
    }
    if (*live == *before) {
      continue;
    }
    check_state_ranges(*live, input.mode);
    if (!changed && render_checks < kMaxUnchangedRenderChecks) {
      ++render_checks;
      check_pixel_ranges(*live, input.mode);
      FUZZ_CHECK(render_frame(*before, input.mode) == render_frame(*live, input.mode),
                 "a pack that reports no change leaves the rendered frame as it was");
    }
  }

  check_pixel_ranges(*live, input.mode);
  const FrameImage frame = render_frame(*live, input.mode);
  check_frame(frame, input.mode);
  return 0;
}
