// song_members_test.cpp - which member of a zip is taken as the song's sound, and when none can be
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input/song_members.hpp"

namespace tilegrab {
namespace {

// Checks which member is picked as the song's sound from lists of names alone, with no archive
// opened. Each case's names become zip members, the .cdg is chosen from them first, and that
// member then steers the choice of the sound. The outcome, be it a member, none or a failure, is
// compared with the single string `chosen`, so a case expecting a message also fails if some
// member is picked instead.
struct SoundCase {
  const char* name;
  std::vector<std::string> members;  // the first is the .cdg
  std::string chosen;                // the sound's name, "" for none, or the failure's message
};

void PrintTo(const SoundCase& test, std::ostream* out) {
  *out << test.name;
}

std::vector<ZipMember> members_named(const std::vector<std::string>& names) {
  std::vector<ZipMember> members;
  for (const std::string& name : names) {
    ZipMember member;
    // Taken before the push, so it equals the member's position: "Song.cdg" gets 0, "Song.mp3"
    // gets 1.
    member.index = members.size();
    member.name = name;
    // A trailing slash marks a folder, so "mp3/" in the NoSound case is one.
    member.is_folder = name.ends_with('/');
    members.push_back(member);
  }
  return members;
}

class SoundChoice : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundChoice, TakesTheSoundByNameThenByKind) {
  const SoundCase& test = GetParam();
  const std::vector<ZipMember> members = members_named(test.members);
  const Result<std::size_t> cdg = choose_cdg_member(members);
  ASSERT_TRUE(cdg.has_value()) << cdg.error().text();
  // The sound is chosen below for members[0], so the case means nothing unless that is the .cdg.
  ASSERT_EQ(*cdg, 0U);
  const Result<std::optional<std::size_t>> sound = choose_sound_member(members, members[0]);
  // Without the return, the last check would dereference a result that holds no value.
  if (!sound) {
    EXPECT_EQ(sound.error().text(), test.chosen);
    return;
  }
  // The first star reaches the optional, the second the index in it; an empty optional compares as
  // "".
  EXPECT_EQ(*sound ? members[**sound].name : "", test.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Members, SoundChoice,
    ::testing::Values(
        SoundCase{"ThePair", {"Song.cdg", "Song.mp3"}, "Song.mp3"},
        SoundCase{
            "AnyNameWhenOnlyOne", {"a/Song.CDG", "b/Track 1.MP3", "cover.jpg"}, "b/Track 1.MP3"},
        SoundCase{"TheNameBeforeTheKind", {"Song.cdg", "Other.mp3", "Song.ogg"}, "Song.ogg"},
        SoundCase{"OfOtherNamesTheFirstKind", {"Song.cdg", "x.wav", "y.ogg"}, "y.ogg"},
        SoundCase{"OfOneNameTheFirstKind",
                  {"Song.cdg", "Song.m4a", "Song.flac", "Song.WAV", "Song.ogg", "Song.Mp3"},
                  "Song.Mp3"},
        SoundCase{"FlacBeforeM4a", {"Song.cdg", "Song.m4a", "Song.flac"}, "Song.flac"},
        SoundCase{"M4aLast", {"Song.cdg", "Song.aac", "Song.M4A"}, "Song.M4A"},
        SoundCase{
            "OfSeveralTheCdgsName", {"a/Song.cdg", "b/Other.mp3", "b/Song.mp3"}, "b/Song.mp3"},
        SoundCase{"ThenTheCdgsNameButForCase", {"Song.cdg", "Other.mp3", "SONG.mp3"}, "SONG.mp3"},
        SoundCase{"ButForCaseBeyondAscii", {"Ärger.cdg", "Other.mp3", "ÄRGER.ogg"}, "ÄRGER.ogg"},
        SoundCase{
            "TheExactNameBeforeOneButForCase", {"Song.cdg", "song.MP3", "Song.mp3"}, "Song.mp3"},
        SoundCase{
            "OfTwoButForCaseTheFirstByBytes", {"Song.cdg", "song.mp3", "SONG.mp3"}, "SONG.mp3"},
        SoundCase{"MacMetadataIsNoSound", {"Song.cdg", "__MACOSX/._Song.mp3", "._Song.mp3"}, ""},
        SoundCase{"NoSound", {"Song.cdg", "Song.txt", "mp3/"}, ""},
        SoundCase{"SeveralNoneNamedLikeTheCdg",
                  {"Song.cdg", "A.mp3", "B.mp3"},
                  "the zip holds 2 .mp3 files, and the .cdg's name does not tell which is its "
                  "sound: \"A.mp3\", \"B.mp3\""},
        SoundCase{"SeveralNamedLikeTheCdgInFolders",
                  {"Song.cdg", "x/Song.mp3", "y/Song.mp3", "Other.mp3"},
                  "the zip holds 3 .mp3 files, and the .cdg's name does not tell which is its "
                  "sound: \"x/Song.mp3\", \"y/Song.mp3\", \"Other.mp3\""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tilegrab
