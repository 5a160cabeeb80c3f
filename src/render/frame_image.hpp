// frame_image.hpp - one rendered frame: 312 x 216 RGB pixels, rows top to bottom
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace tilegrab {

inline constexpr std::size_t kFrameWidth = 312;
inline constexpr std::size_t kFrameHeight = 216;
inline constexpr std::size_t kBytesPerPixel = 3;
inline constexpr std::size_t kFrameRowBytes = kFrameWidth * kBytesPerPixel;  // 936
inline constexpr std::size_t kFrameBytes = kFrameRowBytes * kFrameHeight;    // 202176

// Owns exactly kFrameBytes bytes, allocated once when the frame is made. Move-only: a frame is
// handed on, never duplicated by accident.
class FrameImage {
 public:
  // The bytes start undefined; the renderer writes every one of them. (A new[] without an
  // initialiser is std::make_unique_for_overwrite, which the WebAssembly build's libc++ lacks.)
  FrameImage() : bytes_(new std::uint8_t[kFrameBytes]) {}

  std::span<std::uint8_t, kFrameBytes> bytes() {
    return std::span<std::uint8_t, kFrameBytes>(bytes_.get(), kFrameBytes);
  }
  std::span<const std::uint8_t, kFrameBytes> bytes() const {
    return std::span<const std::uint8_t, kFrameBytes>(bytes_.get(), kFrameBytes);
  }

  friend bool operator==(const FrameImage& a, const FrameImage& b) {
    return std::memcmp(a.bytes_.get(), b.bytes_.get(), kFrameBytes) == 0;
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace tilegrab
