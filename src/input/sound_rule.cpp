// sound_rule.cpp - which sound is a song's, by names alone: the one rule of both programs
#include "input/sound_rule.hpp"

#include <algorithm>
#include <tuple>

#include "common/case_fold.hpp"

namespace tilegrab {
namespace {

struct SplitName {
  std::string_view base;       // before the last dot
  std::string_view extension;  // after it, as written
};

SplitName split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {name, {}};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

char lower_ascii(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

bool equal_but_ascii_case(std::string_view one, std::string_view other) {
  return std::ranges::equal(one, other, {}, lower_ascii, lower_ascii);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

// Whether two names are one to Windows. Names of ASCII alone, nearly all of them, are compared
// without folding them into new strings: a folder of thousands of songs compares each with all.
bool equal_as_windows_sees(std::string_view one, std::string_view other) {
  if (is_ascii(one) && is_ascii(other)) {
    return equal_but_ascii_case(one, other);
  }
  return fold_case(one) == fold_case(other);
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

// Whether a song of `names` is named `base` exactly, with a song's extension.
bool has_song_named(std::span<const std::string> names, std::string_view base) {
  return std::any_of(names.begin(), names.end(), [base](const std::string& name) {
    return is_song_name(name) && split_name(name).base == base;
  });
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
  const std::string_view song_base = split_name(song_name).base;
  std::vector<SoundCandidate> candidates;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::optional<std::size_t> rank = rank_of_sound_name(names[index]);
    if (!rank) {
      continue;
    }
    const std::string_view base = split_name(names[index]).base;
    if (base == song_base) {
      candidates.push_back({index, NameMatch::exact, *rank});
    } else if (equal_as_windows_sees(base, song_base) && !has_song_named(names, base)) {
      candidates.push_back({index, NameMatch::as_windows_sees, *rank});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [names](const SoundCandidate& one, const SoundCandidate& other) {
              return std::tie(one.match, one.rank, names[one.index]) <
                     std::tie(other.match, other.rank, names[other.index]);
            });
  return candidates;
}

std::vector<std::size_t> sounds_of_best_rank(std::span<const std::string> names) {
  std::vector<std::size_t> best;
  std::size_t best_rank = kSoundExtensions.size();
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::optional<std::size_t> rank = rank_of_sound_name(names[index]);
    if (!rank || *rank > best_rank) {
      continue;
    }
    if (*rank < best_rank) {
      best.clear();
      best_rank = *rank;
    }
    best.push_back(index);
  }
  return best;
}

}  // namespace tilegrab
