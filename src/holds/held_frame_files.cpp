// held_frame_files.cpp - the lines and files of held frames: made on any thread, written in order
#include "holds/held_frame_files.hpp"

#include <charconv>
#include <utility>

#include "common/file_hint.hpp"
#include "common/quoted_path.hpp"
#include "common/standard_error.hpp"
#include "image_output/png_file.hpp"

namespace tilegrab {
namespace {

void append_number(std::string& line, std::uint64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  line.append(digits, result.ptr);
}

}  // namespace

HeldFrameNames::HeldFrameNames(std::string_view out_base) : base_(split_out_base(out_base)) {}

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
  write_held_frame_path(*base_, hold_start, path);
  line.clear();
  append_quoted_text(line, path, kHeldFrameLineQuoteRules);
  line += " (held for ";
  append_number(line, hold_length);
  line += " packs)";
  return {};
}

HeldFrameFiles::HeldFrameFiles(const FileIdentity& input, Durability durability)
    : input_(input), files_(durability), file_(std::make_unique<OutputFile>(files_)) {}

Status HeldFrameFiles::skip(std::string_view line) {
  return print_line(line);
}

Status HeldFrameFiles::write(std::string_view line, const std::string& path, const Status& encoded,
                             std::span<const std::uint8_t> png) {
  TRY(print_line(line));
  Status written = file_->create(path.c_str(), input_);
  if (written) {
    // A failure to encode is reported once the file exists, where writing would have met it.
    written = encoded;
  }
  if (written) {
    // The file is closed before the next hold is looked at.
    written = write_png_file(png, *file_);
  }
  if (!written) {
    return failed(naming_output(std::move(written.error()), path));
  }
  return {};
}

}  // namespace tilegrab
