// display_state.cpp - names of the display state's enumerations
#include "decoder/display_state.hpp"

namespace tilegrab {

const char* write_mode_name(WriteMode mode) {
  switch (mode) {
    case WriteMode::NoWrite:
      return "NoWrite";
    case WriteMode::Primary:
      return "Primary";
    case WriteMode::Secondary:
      return "Secondary";
    case WriteMode::Both:
      return "Both";
  }
  return "?";
}

}  // namespace tilegrab
