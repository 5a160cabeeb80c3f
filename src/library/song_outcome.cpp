// song_outcome.cpp - the record a song's run leaves for the folder run that started it
//
// The record is a header and fields, each field its length in decimal, a colon, its bytes and a
// comma, so that any bytes a path or a message holds come through:
//   "tilegrab-video outcome 1\n4:made,12:lib/Song.mp3,0:,"  (the sound; whether a zip's member)
//   "tilegrab-video outcome 1\n6:failed,13:read cdg file,25:No such file or directory,"
// where "0:," is a field that is empty, and "1:m," marks a zip's member.
#include "library/song_outcome.hpp"

#include <sys/uio.h>

#include <array>
#include <charconv>
#include <vector>

#include "common/os_error.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

constexpr StepName kWriteStep = "write outcome record";
constexpr std::string_view kHeader = "tilegrab-video outcome 1\n";
constexpr std::string_view kMade = "made";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kMemberMark = "m";
constexpr std::size_t kFieldsPerRecord = 3;
// Each field is its length, a colon, its bytes and a comma.
constexpr std::size_t kPiecesPerField = 4;
constexpr std::size_t kLengthDigits = 24;

// A record's fields as pieces of one write, with room for the digits of each length.
class RecordPieces {
 public:
  explicit RecordPieces(std::array<std::string_view, kFieldsPerRecord> fields) {
    add(kHeader);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto [end, error] =
          std::to_chars(lengths_[i].begin(), lengths_[i].end(), fields[i].size());
      add({lengths_[i].data(), static_cast<std::size_t>(end - lengths_[i].data())});
      add(":");
      add(fields[i]);
      add(",");
    }
  }

  Status write_to(int descriptor) {
    const int error =
        write_all(descriptor, std::span(pieces_).first(count_), OnSignal::stop_if_waiting);
    if (error != 0) {
      return failed(Failure(kWriteStep, os_error_text(error == kNoByteWritten ? EIO : error)));
    }
    return {};
  }

 private:
  void add(std::string_view text) {
    pieces_[count_++] = iovec{const_cast<char*>(text.data()), text.size()};
  }

  std::array<std::array<char, kLengthDigits>, kFieldsPerRecord> lengths_{};
  std::array<iovec, 1 + kFieldsPerRecord * kPiecesPerField> pieces_{};
  std::size_t count_ = 0;
};

// Takes the next field off the front of `bytes`; none where they start with no field.
std::optional<std::string_view> next_field(std::string_view& bytes) {
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), length);
  const auto digits = static_cast<std::size_t>(end - bytes.data());
  if (error != std::errc() || digits == 0) {
    return std::nullopt;
  }
  // The colon, the bytes and the comma must be there.
  const std::size_t rest = bytes.size() - digits;
  if (rest < 2 || length > rest - 2 || bytes[digits] != ':' || bytes[digits + 1 + length] != ',') {
    return std::nullopt;
  }
  const std::string_view field = bytes.substr(digits + 1, length);
  bytes.remove_prefix(digits + length + 2);
  return field;
}

}  // namespace

Status write_made_outcome(int descriptor, const std::optional<OutcomeSound>& sound) {
  const std::string_view name = sound ? std::string_view(sound->name) : std::string_view();
  const std::string_view member = sound && sound->member ? kMemberMark : std::string_view();
  return RecordPieces({kMade, name, member}).write_to(descriptor);
}

Status write_failed_outcome(int descriptor, const Failure& failure) {
  return RecordPieces({kFailed, failure.step(), failure.description()}).write_to(descriptor);
}

std::optional<SongOutcome> read_song_outcome(std::string_view bytes) {
  if (!bytes.starts_with(kHeader)) {
    return std::nullopt;
  }
  bytes.remove_prefix(kHeader.size());
  std::array<std::string_view, kFieldsPerRecord> fields;
  for (std::string_view& field : fields) {
    const std::optional<std::string_view> read = next_field(bytes);
    if (!read) {
      return std::nullopt;
    }
    field = *read;
  }
  if (!bytes.empty() || (fields[0] != kMade && fields[0] != kFailed)) {
    return std::nullopt;
  }
  SongOutcome outcome;
  outcome.made = fields[0] == kMade;
  if (outcome.made) {
    if (!fields[1].empty()) {
      outcome.sound = OutcomeSound{std::string(fields[1]), fields[2] == kMemberMark};
    }
  } else {
    outcome.step = fields[1];
    outcome.message = fields[2];
  }
  return outcome;
}

std::string failure_line(const SongOutcome& outcome) {
  std::string text = outcome.step;
  if (!outcome.step.empty() && !outcome.message.empty()) {
    text += ": ";
  }
  text += outcome.message;
  return text.substr(0, text.find('\n'));
}

}  // namespace tilegrab
