// song_lines.cpp - the lines a folder run writes of its songs: what each was made with, or why not
#include "library/song_lines.hpp"

#include "common/quoted_path.hpp"
#include "library/program_name.hpp"

namespace tilegrab {
namespace {

// `"song" -> "video"`.
std::string song_to_video(const PlannedSong& song) {
  return quoted_path(song.song.path) + " -> " + quoted_path(song.video);
}

// The words carry no leading comma, as dry_run_line() puts ", " before them.
std::string planned_sound_words(const PlannedSound& sound) {
  using Kind = PlannedSound::Kind;
  switch (sound.kind) {
    case Kind::none:
      return "without sound";
    case Kind::file:
      return "sound from " + quoted_path(sound.path);
    case Kind::in_zip:
      return "sound from its zip";
    case Kind::zip_or_file:
      // An empty path means there is no file to fall back on should the zip hold no sound.
      return sound.path.empty() ? "sound from its zip, if it holds one"
                                : "sound from its zip, or else " + quoted_path(sound.path);
  }
  // Reached only by a value that no case names; without a default, a compiler can warn when a new
  // kind is left out.
  return {};
}

}  // namespace

std::string song_line(const PlannedSong& song, std::string_view text) {
  std::string line(kVideoLinePrefix);
  append_quoted_path(line, song.song.path);
  line += ": ";
  // `text` goes in unquoted and unescaped, so a line feed in it would split the line.
  line += text;
  line += "\n";
  return line;
}

std::string made_line(const PlannedSong& song, const std::optional<OutcomeSound>& sound) {
  std::string line = std::string(kVideoLinePrefix) + song_to_video(song);
  if (!sound) {
    line += ", without sound";
  } else {
    line += ", sound from " + quoted_path(sound->name);
    // For a member, the name just quoted is the one inside the zip, so the words after it keep it
    // from being read as a path on disk.
    if (sound->member) {
      line += " in its zip";
    }
  }
  return line + "\n";
}

std::string dry_run_line(const PlannedSong& song) {
  switch (song.action) {
    case PlannedAction::make:
    case PlannedAction::skip:
      // The parentheses are needed because + binds tighter than ?:. Both actions name a video and
      // a sound, so they share one form; the cases below give the song and its reason alone.
      return (song.action == PlannedAction::make ? "make " : "skip ") + song_to_video(song) + ", " +
             planned_sound_words(song.sound) + " (" + std::string(video_state_words(song.state)) +
             ")\n";
    case PlannedAction::refuse:
      return "fail " + quoted_path(song.song.path) + ": " + song.reason + "\n";
    case PlannedAction::duplicate:
      return "duplicate " + quoted_path(song.song.path) + ": " + song.reason + "\n";
    case PlannedAction::not_followed:
      return "not followed " + quoted_path(song.song.path) + ": " + song.reason + "\n";
  }
  return {};
}

// The view is taken of `sound.path`, so use it only while `sound` lives.
std::optional<std::string_view> planned_sound_name(const PlannedSound& sound) {
  if (sound.kind == PlannedSound::Kind::file) {
    return sound.path;
  }
  // A zip_or_file sound gives none even when its path is set, since that file is only the second
  // choice after the zip.
  return std::nullopt;
}

}  // namespace tilegrab
