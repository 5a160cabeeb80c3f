// held_frame_files.cpp - the lines and files of held frames: made on any thread, written in order
#include "holds/held_frame_files.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "common/file_hint.hpp"
#include "common/quoted_path.hpp"
#include "common/standard_error.hpp"
#include "common/write_all.hpp"
#include "image_output/png_constants.hpp"
#include "image_output/png_file.hpp"

namespace tilegrab {
namespace {

// Set (to anything) by the tests that count the calls of a run: no file is made ahead.
constexpr const char* kInOrderVariable = "TILEGRAB_TEST_FILES_IN_ORDER";

void append_number(std::string& line, std::uint64_t number) {
  // A 64-bit number has 20 digits at most, so to_chars always has room and its error code needs no
  // check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  line.append(digits, result.ptr);
}

}  // namespace

HeldFrameNames::HeldFrameNames(std::string_view out_base) : base_(split_out_base(out_base)) {}

// Does not look at base_, so a skipped hold gets its line even where out_base cannot name files. A
// hold from pack 120 that lasts 45 packs gives "skipped 120 (held for 45 packs but same as prev)".
void HeldFrameNames::skip_line(std::uint64_t hold_start, std::uint64_t hold_length,
                               std::string& line) const {
  line = "skipped ";
  append_number(line, hold_start);
  line += " (held for ";
  append_number(line, hold_length);
  line += " packs but same as prev)";
}

Status HeldFrameNames::name(std::uint64_t hold_start, std::uint64_t hold_length, std::string& path,
                            std::string& line) const {
  if (!base_) {
    return failed(base_.error());
  }
  // The path pads the hold start to seven digits: 120 with directory "out/" and stem "a" gives
  // "out/a_0000120.png".
  write_held_frame_path(*base_, hold_start, path);
  line.clear();
  append_quoted_text(line, path, kHeldFrameLineQuoteRules);
  line += " (held for ";
  append_number(line, hold_length);
  line += " packs)";
  return {};
}

HeldFrameFiles::HeldFrameFiles(const FileIdentity& input, Durability durability, bool ahead)
    : input_(input),
      files_(durability),
      in_order_(!ahead || std::getenv(kInOrderVariable) != nullptr),
      file_(std::make_unique<OutputFile>(files_)) {}

Status HeldFrameFiles::print(std::string_view line) {
  return print_line(line);
}

void HeldFrameFiles::write_ahead(const std::string& path, const Status& encoded,
                                 std::span<const std::uint8_t> png, PendingFile& ahead) {
  if (in_order_ || !encoded) {
    return;
  }
  // Held until the write below is over, so that stop_ahead() cannot return while `ahead` is in
  // use. Being shared, it lets several threads make files at the same time.
  const std::shared_lock making(ahead_lock_);
  if (ahead_stopped_ ||
      !files_.make_ahead(path, std::span<const FileIdentity>(&input_, 1), ahead)) {
    return;
  }
  // Set before the bytes are written, so that a file still being filled already counts in
  // short_of_room().
  made_ahead_.store(true, std::memory_order_relaxed);
  // A partly written file is dropped, and place() then starts afresh from `png`.
  if (write_all(ahead.descriptor(), png) != 0) {
    ahead.discard();
  }
}

Status HeldFrameFiles::place(const std::string& path, const Status& encoded,
                             std::span<const std::uint8_t> png, PendingFile& ahead) {
  Status written;
  // An open descriptor means that write_ahead() wrote all of `png`, which leaves only the commit.
  if (ahead.descriptor() >= 0) {
    written = files_.commit(ahead, kWritePngStep);
  } else {
    written = file_->create(path.c_str(), input_);
    if (written) {
      // A failure to encode is reported once the file exists, where writing would have met it.
      written = encoded;
    }
    if (written) {
      // The file is closed before the next hold is looked at.
      written = write_png_file(png, *file_);
    }
  }
  if (!written) {
    return failed(naming_output(std::move(written.error()), path));
  }
  return {};
}

// The same ENOSPC gives true after a file was made ahead and false when none was.
bool HeldFrameFiles::short_of_room(const Failure& failure) const {
  const int error = failure.system_error();
  return made_ahead_.load(std::memory_order_relaxed) &&
         (error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE);
}

void HeldFrameFiles::stop_ahead() {
  const std::unique_lock stopping(ahead_lock_);
  ahead_stopped_ = true;
  // Stays false from here on, since write_ahead() tests ahead_stopped_ under the lock before
  // setting it; a later shortage is therefore no longer put down to files made ahead.
  made_ahead_.store(false, std::memory_order_relaxed);
}

}  // namespace tilegrab
