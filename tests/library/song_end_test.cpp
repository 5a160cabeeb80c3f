// song_end_test.cpp - how a folder run takes a song's run's end: from its status and its record,
// whatever its standard error says
#include "library/song_end.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tilegrab {
namespace {

// What a song's run wrote on its own descriptor, read back as the folder run reads it.
std::optional<SongOutcome> written_and_read(const std::function<Status(int)>& write) {
  // The file lives in memory only and each call makes a new one, so records can't mix. The checks
  // here are EXPECT because ASSERT needs a function that returns void.
  const int descriptor = ::memfd_create("outcome", 0);
  EXPECT_GE(descriptor, 0);
  EXPECT_TRUE(write(descriptor));
  std::string bytes(4096, '\0');
  // Reading from offset 0 ignores where the writes left the descriptor's position. A record longer
  // than the 4096 bytes would be cut.
  const ssize_t got = ::pread(descriptor, bytes.data(), bytes.size(), 0);
  ::close(descriptor);
  // A failed read gives -1, which would become a huge size if cast; it counts as no bytes instead.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return read_song_outcome(bytes);
}

// Made once, before main, and only read by the tests. The name holds a comma and a colon, the
// record's own separators, so it comes back whole only if the lengths are followed.
const std::optional<SongOutcome> kMadeWithSound = written_and_read([](int descriptor) {
  return write_made_outcome(descriptor, OutcomeSound{"lib/a,b:1.mp3", false});
});
// A record is present here but its sound is empty, unlike a case with no record at all.
const std::optional<SongOutcome> kMadeSilent =
    written_and_read([](int descriptor) { return write_made_outcome(descriptor, std::nullopt); });
// The message has two lines: the whole of it must survive the record, while a song's end shows
// only the first.
const std::optional<SongOutcome> kFailed = written_and_read([](int descriptor) {
  return write_failed_outcome(descriptor,
                              Failure("read cdg file", "check failed: 4,7:\n  actual: 1"));
});

// Paired with the silent record below, so that taking the sound from the text would fail the case.
constexpr std::string_view kSoundLine = "tilegrab-video: sound from \"Song.mp3\"\n";
constexpr std::string_view kOtherReport =
    "tilegrab-video: failed at src/video/make_video.cpp:1\nsomething else\n";

// One end of a run and what must come of it. The defaults describe a failure without a record, so
// each case names only what differs.
struct EndCase {
  const char* name = "";
  // The raw status as wait gives it, not the exit code.
  int wait_status = 0;
  std::string report{};
  std::optional<SongOutcome> outcome{};
  SongEnd::Kind kind = SongEnd::Kind::Failed;
  bool with_sound = false;
  std::string failure{};     // "" for a run made or interrupted
  std::string added_line{};  // what the report gets at its end
  // Set when the run failed and its report gets no line saying so, as after SIGKILL.
  bool failure_untold = false;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const EndCase& test, std::ostream* out) {
  *out << test.name;
}

class SongEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(SongEnds, TakeTheStatusAndTheRecordNeverTheText) {
  const EndCase& test = GetParam();
  // SIGTERM stands for the signal the folder run itself was ended with: a song killed by it is
  // interrupted, while one killed by another signal has failed.
  const SongEnd end = song_end(test.wait_status, SIGTERM, test.report, test.outcome);
  EXPECT_EQ(end.kind, test.kind);
  EXPECT_EQ(end.sound.has_value(), test.with_sound);
  EXPECT_EQ(end.failure, test.failure);
  // The song's own report must stay whole at the front; a line may only be added after it.
  EXPECT_EQ(end.report, test.report + test.added_line);
  EXPECT_EQ(end.failure_untold, test.failure_untold);
}

// Shared by the case without a record and the one whose record says made, since both fall back to
// the status.
const std::string kStatus101 = "the song's run ended with status 101";

// Made takes both status 0 and a made record; any disagreement is a failure told by the status.
// W_EXITCODE puts the exit code in the high byte and the signal in the low one: (101, 0) gives 101
// * 256 = 25856, and (0, SIGKILL) gives 9. The case names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, SongEnds,
    ::testing::Values(EndCase{.name = "MadeWithSound",
                              .wait_status = W_EXITCODE(0, 0),
                              .outcome = kMadeWithSound,
                              .kind = SongEnd::Kind::Made,
                              .with_sound = true},
                      EndCase{.name = "MadeWithoutSoundWhateverTheLinesSay",
                              .wait_status = W_EXITCODE(0, 0),
                              .report = std::string(kSoundLine),
                              .outcome = kMadeSilent,
                              .kind = SongEnd::Kind::Made},
                      EndCase{.name = "FailedWithTheRecordsMessageLine",
                              .wait_status = W_EXITCODE(101, 0),
                              .report = std::string(kOtherReport),
                              .outcome = kFailed,
                              .kind = SongEnd::Kind::Failed,
                              .failure = "read cdg file: check failed: 4,7:"},
                      EndCase{.name = "FailedWithoutARecord",
                              .wait_status = W_EXITCODE(101, 0),
                              .report = std::string(kOtherReport),
                              .kind = SongEnd::Kind::Failed,
                              .failure = kStatus101,
                              .added_line = "tilegrab-video: " + kStatus101 + "\n"},
                      EndCase{.name = "MadeButTheStatusSaysOtherwise",
                              .wait_status = W_EXITCODE(101, 0),
                              .outcome = kMadeWithSound,
                              .kind = SongEnd::Kind::Failed,
                              .failure = kStatus101,
                              .added_line = "tilegrab-video: " + kStatus101 + "\n"},
                      EndCase{.name = "AFailureRecordWithASuccess",
                              .wait_status = W_EXITCODE(0, 0),
                              .outcome = kFailed,
                              .kind = SongEnd::Kind::Failed,
                              .failure = "the song's run ended with status 0",
                              .added_line = "tilegrab-video: the song's run ended with status 0\n"},
                      EndCase{.name = "AnotherStatus",
                              .wait_status = W_EXITCODE(2, 0),
                              .report = "usage\n",
                              .kind = SongEnd::Kind::Failed,
                              .failure = "the song's run ended with status 2",
                              .added_line = "tilegrab-video: the song's run ended with status 2\n"},
                      EndCase{.name = "KilledWithARecord",
                              .wait_status = W_EXITCODE(0, SIGKILL),
                              .report = std::string(kSoundLine),
                              .outcome = kMadeWithSound,
                              .kind = SongEnd::Kind::Failed,
                              .failure = "the song's run ended by SIGKILL",
                              .failure_untold = true},
                      EndCase{.name = "InterruptedByTheRunsSignal",
                              .wait_status = W_EXITCODE(0, SIGTERM),
                              .kind = SongEnd::Kind::Interrupted}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SongOutcome, ARecordCarriesAnyBytesAndACutOneIsNone) {
  ASSERT_TRUE(kMadeWithSound.has_value());
  EXPECT_EQ(kMadeWithSound->sound->name, "lib/a,b:1.mp3");
  EXPECT_FALSE(kMadeWithSound->sound->member);
  // The same kind of record with the flag set, so that a reader giving a fixed value for it would
  // fail one of the two.
  const std::optional<SongOutcome> member = written_and_read([](int descriptor) {
    return write_made_outcome(descriptor, OutcomeSound{"Song.mp3", true});
  });
  ASSERT_TRUE(member && member->sound);
  EXPECT_TRUE(member->sound->member);
  ASSERT_TRUE(kFailed.has_value());
  EXPECT_EQ(kFailed->step, "read cdg file");
  EXPECT_EQ(kFailed->message, "check failed: 4,7:\n  actual: 1");

  // A heading line, then fields written as length, colon, bytes, comma: "6:failed," holds the six
  // bytes of "failed".
  const std::string whole = "tilegrab-video outcome 1\n6:failed,4:step,7:message,";
  // The whole record must be readable first, or the cuts below would be refused for some other
  // reason and prove nothing.
  ASSERT_TRUE(read_song_outcome(whole).has_value());
  // Runs from the empty string to the record without its last comma, 0 to 50 of its 51 bytes.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(read_song_outcome(whole.substr(0, length)).has_value()) << length;
  }
  // A field too many is refused as well, even an empty one that is well formed.
  EXPECT_FALSE(read_song_outcome(whole + "0:,").has_value());
  // The length 4 fits "done", so the framing holds and the word itself is what gets refused.
  EXPECT_FALSE(read_song_outcome("tilegrab-video outcome 1\n4:done,0:,0:,").has_value());
  // The length 99 points past the end of the bytes, so the field can't be taken.
  EXPECT_FALSE(read_song_outcome("tilegrab-video outcome 1\n6:failed,99:step,0:,").has_value());
}

}  // namespace
}  // namespace tilegrab
