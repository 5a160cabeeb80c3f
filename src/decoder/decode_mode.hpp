// decode_mode.hpp - which pack types a run decodes
#pragma once

#include <cstdint>

namespace tilegrab {

enum class DecodeMode : std::uint8_t {
  cdg,   // graphics packs only
  cdeg,  // graphics and extended graphics packs
};

}  // namespace tilegrab
