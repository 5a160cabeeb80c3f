// sound_rule.cpp - which sound is a song's, by names alone: the one rule of both programs
#include "input/sound_rule.hpp"

#include <algorithm>
#include <tuple>

#include "common/case_fold.hpp"

namespace tilegrab {
namespace {

// Decides by names alone which sounds belong to a song. Names are split at their last dot; the
// extension gives a sound its rank, and the base, folded for case, is the key under which
// SoundIndex groups the sounds. A lookup takes the one group that shares the song's key, drops the
// sounds that another song matches exactly, and sorts the rest. Results are indexes into the names
// given, so they stay meaningful only while that list keeps its order.
struct SplitName {
  std::string_view base;       // before the last dot
  std::string_view extension;  // after it, as written
};

SplitName split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at the start begins no extension: ".mp3" is all base, while "Song.v2.mp3" splits into
  // "Song.v2" and "mp3".
  if (dot == std::string_view::npos || dot == 0) {
    return {name, {}};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

char lower_ascii(char character) {
  // Unlike std::tolower, this depends on no locale and leaves bytes of 0x80 and above as they are.
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

bool equal_but_ascii_case(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(),
                    [](char left, char right) { return lower_ascii(left) == lower_ascii(right); });
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

// `base` as Windows sees it: two names are one to Windows where these are equal. Names of ASCII
// alone, nearly all of them, are folded without ICU, to the same bytes.
std::string windows_key(std::string_view base) {
  if (!is_ascii(base)) {
    return fold_case(base);
  }
  std::string key(base);
  std::transform(key.begin(), key.end(), key.begin(), lower_ascii);
  return key;
}

// Where `extension` stands in kSoundExtensions, or none.
std::optional<std::size_t> sound_rank(std::string_view extension) {
  for (std::size_t rank = 0; rank < kSoundExtensions.size(); ++rank) {
    if (equal_but_ascii_case(extension, kSoundExtensions[rank])) {
      return rank;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> rank_of_sound_name(std::string_view name) {
  const SplitName split = split_name(name);
  return split.base.empty() ? std::nullopt : sound_rank(split.extension);
}

bool has_extension(std::string_view name, std::string_view extension) {
  const SplitName split = split_name(name);
  return !split.base.empty() && equal_but_ascii_case(split.extension, extension);
}

bool is_song_name(std::string_view name) {
  return std::any_of(kSongExtensions.begin(), kSongExtensions.end(),
                     [name](std::string_view extension) { return has_extension(name, extension); });
}

std::vector<SoundCandidate> sounds_of_song(std::string_view song_name,
                                           std::span<const std::string> names) {
  // The index is a temporary with its own copy of the names; the candidates hold positions, not
  // views, so they outlive it.
  return SoundIndex(std::vector<std::string>(names.begin(), names.end())).sounds_of_song(song_name);
}

SoundIndex::SoundIndex(std::vector<std::string> names) : names_(std::move(names)) {
  for (std::size_t index = 0; index < names_.size(); ++index) {
    const std::string_view base = split_name(names_[index]).base;
    if (const std::optional<std::size_t> rank = rank_of_sound_name(names_[index])) {
      sounds_[windows_key(base)].emplace_back(index, *rank);
    } else if (is_song_name(names_[index])) {
      // Kept unfolded, because the lookup asks whether a song has a sound's base byte for byte.
      song_bases_.emplace(base);
    }
  }
}

std::vector<SoundCandidate> SoundIndex::sounds_of_song(std::string_view song_name) const {
  const std::string_view song_base = split_name(song_name).base;
  const auto alike = sounds_.find(windows_key(song_base));
  if (alike == sounds_.end()) {
    return {};
  }
  std::vector<SoundCandidate> candidates;
  for (const auto& [index, rank] : alike->second) {
    const std::string_view base = split_name(names_[index]).base;
    if (base == song_base) {
      candidates.push_back({index, NameMatch::exact, rank});
    } else if (!song_bases_.contains(std::string(base))) {
      candidates.push_back({index, NameMatch::as_windows_sees, rank});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [this](const SoundCandidate& one, const SoundCandidate& other) {
              return std::tie(one.match, one.rank, names_[one.index]) <
                     std::tie(other.match, other.rank, names_[other.index]);
            });
  return candidates;
}

std::vector<std::size_t> sounds_of_best_rank(std::span<const std::string> names) {
  std::vector<std::size_t> best;
  // One past the last rank, so the first sound found always betters it.
  std::size_t best_rank = kSoundExtensions.size();
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::optional<std::size_t> rank = rank_of_sound_name(names[index]);
    if (!rank || *rank > best_rank) {
      continue;
    }
    // A better rank discards what was gathered: "a.ogg", "b.mp3", "c.mp3", "d.ogg" gives {0}, then
    // {1}, then {1, 2}, and the last is skipped.
    if (*rank < best_rank) {
      best.clear();
      best_rank = *rank;
    }
    best.push_back(index);
  }
  return best;
}

}  // namespace tilegrab
