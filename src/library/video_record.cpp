// video_record.cpp - what a video was made from, as the video itself records it
//
//   {"tilegrab_video_record":1,"made_by":"tilegrab-video 0.6.0","settings":"mode=cdg ...",
//    "song_bytes":57600,"song_xxh128":"<32 hex digits>","sound":"file","sound_bytes":...,
//    "sound_xxh128":"..."}
//
// on one line, the sound's two fields only for a sound of its own file. The reader takes this
// form and no other: its keys in this order, strings without escapes, whole numbers.
#include "library/video_record.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>
#include <vector>

#include "common/text_escape.hpp"

namespace tilegrab {
namespace {

constexpr std::string_view kFormKey = "tilegrab_video_record";
constexpr std::int64_t kForm = 1;

constexpr std::string_view kSoundWords[] = {"none", "in zip", "file"};

// The fields of a record, in order, as a writer and a reader go through them.
class RecordFields {
 public:
  void add(std::string_view key, std::string_view text) {
    open(key);
    append_json_string(json_, text);
  }

  void add(std::string_view key, std::int64_t number) {
    open(key);
    json_ += std::to_string(number);
  }

  void add_facts(std::string_view prefix, const FileFacts& facts) {
    const std::string key(prefix);
    add(key + "_bytes", static_cast<std::int64_t>(facts.stamp.bytes));
    add(key + "_xxh128", facts.digest);
  }

  std::string text() && { return std::move(json_) + "}"; }

 private:
  void open(std::string_view key) {
    json_ += json_.empty() ? "{" : ",";
    append_json_string(json_, key);
    json_ += ':';
  }

  std::string json_;
};

// Reads the fields of a record in the order they are written.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) { ok_ = take("{"); }

  std::optional<std::string_view> text(std::string_view key) {
    if (!field(key) || !take("\"")) {
      return fail();
    }
    const std::size_t end = text_.find_first_of("\"\\");
    if (end == std::string_view::npos || text_[end] != '"') {
      return fail();
    }
    const std::string_view value = text_.substr(0, end);
    text_.remove_prefix(end + 1);
    return value;
  }

  std::optional<std::int64_t> number(std::string_view key) {
    std::int64_t value = 0;
    if (!field(key)) {
      return fail();
    }
    const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (error != std::errc() || end == text_.data()) {
      return fail();
    }
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
    return value;
  }

  // A file's size and digest; the rest of its stamp is none of the record's.
  std::optional<FileFacts> facts(std::string_view prefix) {
    const std::string key(prefix);
    const auto bytes = number(key + "_bytes");
    const auto digest = text(key + "_xxh128");
    if (!digest || *bytes < 0) {
      return fail();
    }
    FileFacts facts;
    facts.stamp.bytes = static_cast<std::uint64_t>(*bytes);
    facts.digest = *digest;
    return facts;
  }

  // Whether the record ends here, every field read.
  bool at_end() { return ok_ && take("}") && text_.empty(); }

 private:
  bool field(std::string_view key) {
    if (!ok_ || !take(first_ ? "\"" : ",\"") || !take(key) || !take("\":")) {
      ok_ = false;
      return false;
    }
    first_ = false;
    return true;
  }

  bool take(std::string_view expected) {
    if (!text_.starts_with(expected)) {
      return false;
    }
    text_.remove_prefix(expected.size());
    return true;
  }

  std::nullopt_t fail() {
    ok_ = false;
    return std::nullopt;
  }

  std::string_view text_;
  bool ok_ = false;
  bool first_ = true;
};

}  // namespace

std::string record_text(const VideoRecord& record) {
  RecordFields fields;
  fields.add(kFormKey, kForm);
  fields.add("made_by", record.made_by);
  fields.add("settings", record.settings);
  fields.add_facts("song", record.song);
  fields.add("sound", kSoundWords[static_cast<std::size_t>(record.sound)]);
  if (record.sound == RecordedSound::file) {
    fields.add_facts("sound", record.sound_file);
  }
  return std::move(fields).text();
}

std::optional<VideoRecord> read_record_text(std::string_view text) {
  RecordReader reader(text);
  VideoRecord record;
  const auto form = reader.number(kFormKey);
  const auto made_by = reader.text("made_by");
  const auto settings = reader.text("settings");
  const auto song = reader.facts("song");
  const auto sound = reader.text("sound");
  if (form != kForm || !sound) {
    return std::nullopt;
  }
  record.made_by = *made_by;
  record.settings = *settings;
  record.song = *song;
  const auto* word = std::find(std::begin(kSoundWords), std::end(kSoundWords), *sound);
  if (word == std::end(kSoundWords)) {
    return std::nullopt;
  }
  record.sound = static_cast<RecordedSound>(word - std::begin(kSoundWords));
  if (record.sound == RecordedSound::file) {
    const auto sound_file = reader.facts("sound");
    if (!sound_file) {
      return std::nullopt;
    }
    record.sound_file = *sound_file;
  }
  if (!reader.at_end()) {
    return std::nullopt;
  }
  return record;
}

}  // namespace tilegrab
