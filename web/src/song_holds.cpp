// song_holds.cpp - a song's holds, the runs of packs that leave its screen unchanged, for the page
#include "web/song_holds.hpp"

#include <optional>

#include "holds/hold_pass.hpp"

namespace tilegrab {
namespace {

// Takes each hold the pass ends, and the final one, as a pair of numbers; no screen is read.
class HoldList {
 public:
  Status reached(const DisplayState&, std::uint64_t) { return {}; }
  Status ended(const Hold& hold) {
    add(hold);
    return {};
  }
  Status finished(const Hold& hold, const DisplayState&) {
    add(hold);
    return {};
  }
  std::vector<std::uint32_t>& pairs() { return pairs_; }

 private:
  // A song held in the page's 32-bit memory has far fewer than 2^32 packs.
  void add(const Hold& hold) {
    pairs_.push_back(static_cast<std::uint32_t>(hold.start));
    pairs_.push_back(static_cast<std::uint32_t>(hold.length));
  }
  std::vector<std::uint32_t> pairs_;
};

}  // namespace

std::vector<std::uint32_t> song_holds(std::span<const std::uint8_t> packs, DecodeMode mode) {
  HoldList list;
  // The page has no signals to look at, and the sink never fails: the pass cannot fail.
  (void)run_hold_pass(packs, mode, std::nullopt, list);
  return std::move(list.pairs());
}

}  // namespace tilegrab
