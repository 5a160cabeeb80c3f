// held_frame_files.cpp - the files and lines of held frames, one hold after another
#include "holds/held_frame_files.hpp"

#include <charconv>
#include <utility>

#include "common/file_hint.hpp"
#include "common/quoted_path.hpp"
#include "common/standard_error.hpp"
#include "image_output/png_file.hpp"

namespace tilegrab {
namespace {

// Room for the longest line but for its path, so that lines are built without allocating.
constexpr std::size_t kLineReserve = 160;

void append_number(std::string& line, std::uint64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  line.append(digits, result.ptr);
}

}  // namespace

HeldFrameFiles::HeldFrameFiles(std::string out_base, const FileIdentity& input)
    : out_base_(std::move(out_base)), input_(input), file_(std::make_unique<OutputFile>()) {
  line_.reserve(kLineReserve);
}

Status HeldFrameFiles::skip(std::uint64_t hold_start, std::uint64_t hold_length) {
  line_ = "skipped ";
  append_number(line_, hold_start);
  line_ += " (held for ";
  append_number(line_, hold_length);
  line_ += " packs but same as prev)";
  return print_line(line_);
}

Status HeldFrameFiles::write(std::uint64_t hold_start, std::uint64_t hold_length,
                             const Status& encoded, const EncodedPng& png) {
  const Result<const OutputBase*> base = output_base();
  if (!base) {
    return failed(base.error());
  }
  write_held_frame_path(**base, hold_start, path_);
  line_.clear();
  append_quoted_path(line_, path_);
  line_ += " (held for ";
  append_number(line_, hold_length);
  line_ += " packs)";
  if (Status printed = print_line(line_); !printed) {
    return printed;
  }
  Status written = file_->create(path_.c_str(), input_);
  if (written) {
    // A failure to encode is reported once the file exists, where writing would have met it.
    written = encoded;
  }
  if (written) {
    // The file is closed before the next hold is looked at.
    written = write_png_file(png.bytes(), *file_);
  }
  if (!written) {
    return failed(naming_output(std::move(written.error()), path_));
  }
  return {};
}

Result<const OutputBase*> HeldFrameFiles::output_base() {
  if (!output_base_) {
    Result<OutputBase> base = split_out_base(out_base_);
    if (!base) {
      return failed(base.error());
    }
    output_base_ = std::move(*base);
  }
  return &*output_base_;
}

}  // namespace tilegrab
