// song_members.cpp - which members of a zip are the song: its one .cdg, and its sound
#include "input/song_members.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/quoted_path.hpp"
#include "input/sound_rule.hpp"

namespace tilegrab {
namespace {

constexpr std::string_view kCdgExtension = "cdg";
constexpr std::string_view kAppleDoubleFolder = "__MACOSX/";
constexpr std::string_view kAppleDoublePrefix = "._";

// The last component of a member's name; some Windows tools separate folders by backslashes.
std::string_view base_name(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// The extension without its dot, "" without one.
std::string_view extension(std::string_view name) {
  const std::string_view base = base_name(name);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
}

char lower_ascii(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

bool equal_but_case(std::string_view left, std::string_view right) {
  // std::equal, not std::ranges::equal, which the WebAssembly build's C++ library lacks.
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char a, char b) { return lower_ascii(a) == lower_ascii(b); });
}

// Whether `member` can be part of a song: a file, not a folder, and not macOS's metadata.
bool is_song_file(const ZipMember& member) {
  return !member.is_folder && !member.name.starts_with(kAppleDoubleFolder) &&
         !base_name(member.name).starts_with(kAppleDoublePrefix);
}

// The indexes of the song files whose extension is `wanted`, in any case.
std::vector<std::size_t> with_extension(std::span<const ZipMember> members,
                                        std::string_view wanted) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (is_song_file(members[i]) && equal_but_case(extension(members[i].name), wanted)) {
      found.push_back(i);
    }
  }
  return found;
}

// `"a.mp3", "b.txt"`, the first kListedNames of them, then " and K more".
std::string listed_names(std::span<const ZipMember> members, std::span<const std::size_t> which) {
  std::string list;
  const std::size_t shown = std::min(which.size(), kListedNames);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) {
      list += ", ";
    }
    append_quoted_path(list, members[which[i]].name);
  }
  if (which.size() > shown) {
    list += " and " + std::to_string(which.size() - shown) + " more";
  }
  return list;
}

std::string counted(std::size_t count, std::string_view one, std::string_view several) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : several);
}

// The names of the song files without their folders, as the sound rule takes them, and the
// member each is.
struct NamesWithoutFolders {
  std::vector<std::string> names;
  std::vector<std::size_t> member_of;
};

NamesWithoutFolders names_without_folders(std::span<const ZipMember> members) {
  NamesWithoutFolders files;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (is_song_file(members[i])) {
      files.names.emplace_back(base_name(members[i].name));
      files.member_of.push_back(i);
    }
  }
  return files;
}

// The failure of a zip whose sounds of the rank `rank` leave in doubt which is the song's.
Failure sound_in_doubt(std::span<const ZipMember> members, const NamesWithoutFolders& files,
                       std::size_t rank) {
  std::vector<std::size_t> sounds;
  for (std::size_t i = 0; i < files.names.size(); ++i) {
    if (rank_of_sound_name(files.names[i]) == rank) {
      sounds.push_back(files.member_of[i]);
    }
  }
  const std::string_view kind = kSoundExtensions[rank];
  return Failure::message("the zip holds " + std::to_string(sounds.size()) + " ." +
                          std::string(kind) +
                          " files, and the .cdg's name does not tell which is its sound: " +
                          listed_names(members, sounds));
}

}  // namespace

Result<std::size_t> choose_cdg_member(std::span<const ZipMember> members) {
  const std::vector<std::size_t> cdgs = with_extension(members, kCdgExtension);
  if (cdgs.size() == 1) {
    return cdgs.front();
  }
  if (cdgs.size() > 1) {
    return failed(
        Failure::message("the zip holds " + std::to_string(cdgs.size()) +
                         " .cdg files, and a song is one: " + listed_names(members, cdgs)));
  }
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (is_song_file(members[i])) {
      others.push_back(i);
    }
  }
  if (others.empty()) {
    return failed(Failure::message("the zip holds no .cdg file, and no other file"));
  }
  return failed(Failure::message("the zip holds no .cdg file, only " +
                                 counted(others.size(), "other file", "others") + ": " +
                                 listed_names(members, others)));
}

Result<std::optional<std::size_t>> choose_sound_member(std::span<const ZipMember> members,
                                                       const ZipMember& cdg) {
  const NamesWithoutFolders files = names_without_folders(members);
  const std::vector<SoundCandidate> named = sounds_of_song(base_name(cdg.name), files.names);
  if (!named.empty()) {
    const SoundCandidate& best = named.front();
    if (named.size() > 1 && files.names[named[1].index] == files.names[best.index]) {
      return failed(sound_in_doubt(members, files, best.rank));
    }
    return files.member_of[best.index];
  }
  const std::vector<std::size_t> alone = sounds_of_best_rank(files.names);
  if (alone.size() > 1) {
    return failed(sound_in_doubt(members, files, *rank_of_sound_name(files.names[alone[0]])));
  }
  return alone.empty() ? std::optional<std::size_t>() : files.member_of[alone.front()];
}

}  // namespace tilegrab
