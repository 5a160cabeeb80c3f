// held_frame_files.hpp - the files and lines of held frames, one hold after another
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "holds/held_frame_name.hpp"
#include "image_output/output_file.hpp"
#include "image_output/png_encoder.hpp"

namespace tilegrab {

// What a hold's frame comes to on standard error and in the file system, in hold order. Its
// buffers are allocated once, when it is made (which may throw std::bad_alloc).
class HeldFrameFiles {
 public:
  HeldFrameFiles(std::string out_base, const FileIdentity& input);

  // The line of a hold whose frame equals the frame written before it.
  Status skip(std::uint64_t hold_start, std::uint64_t hold_length);

  // Names the frame's file on standard error, then creates it and writes `png` into it. `encoded`
  // is the outcome of encoding `png`: a failure there is reported once the file exists, where
  // writing the file would have met it.
  Status write(std::uint64_t hold_start, std::uint64_t hold_length, const Status& encoded,
               const EncodedPng& png);

 private:
  // out_base is examined when the first frame is due, and only then.
  Result<const OutputBase*> output_base();

  std::string out_base_;
  FileIdentity input_;
  std::optional<OutputBase> output_base_;
  std::unique_ptr<OutputFile> file_;
  std::string path_;  // the last frame's path and line, their memory kept from frame to frame
  std::string line_;
};

}  // namespace tilegrab
