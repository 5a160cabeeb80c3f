// held_frame_files.hpp - the lines and files of held frames: made on any thread, written in order
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "files/durability.hpp"
#include "files/whole_files.hpp"
#include "holds/held_frame_name.hpp"
#include "image_output/output_file.hpp"

namespace tilegrab {

// The line of a hold and the path of its frame. Reads nothing but out_base, split once, so any
// thread can use it for any hold.
class HeldFrameNames {
 public:
  // Splits `out_base` now; a base that cannot name files fails the first frame that is due.
  explicit HeldFrameNames(std::string_view out_base);

  // The line of a hold whose frame equals the frame before it.
  void skip_line(std::uint64_t hold_start, std::uint64_t hold_length, std::string& line) const;

  // The path of the frame held from `hold_start` and the line that names it; fails with the
  // failure of out_base when it cannot name files. `path` and `line` keep their memory from frame
  // to frame.
  Status name(std::uint64_t hold_start, std::uint64_t hold_length, std::string& path,
              std::string& line) const;

 private:
  Result<OutputBase> base_;
};

// Room for the longest line but for its path, so that lines are built without allocating.
inline constexpr std::size_t kHeldFrameLineReserve = 160;

// What a hold's frame comes to on standard error and in the file system, one hold after another.
// Every file is written whole before it gets its name, through the run's one writer
// (files/whole_files.hpp). A frame's file may be made and written ahead, on the thread that
// encoded it, so that only its line and its name are left for the writing thread; what the
// system refuses there is left to write(), which meets it in hold order as one thread would.
// Its buffer is allocated once, when it is made (which may throw std::bad_alloc).
class HeldFrameFiles {
 public:
  HeldFrameFiles(const FileIdentity& input, Durability durability);

  // Prints the line of a skipped hold.
  Status skip(std::string_view line);

  // On any thread: makes the file for `path` ahead and writes `png` into it, into `ahead`, where
  // the writer can (WholeFiles::make_ahead) and `encoded` is a success; else leaves `ahead`
  // without a file. Never fails: what went wrong is met again by write().
  void write_ahead(const std::string& path, const Status& encoded,
                   std::span<const std::uint8_t> png, PendingFile& ahead) const;

  // Prints `line`, then puts the file at `path` whole: `ahead` where write_ahead() made it, else
  // a file made now with `png` written into it. `encoded` is the outcome of encoding `png`: a
  // failure there is reported once the file exists, where writing the file would have met it.
  Status write(std::string_view line, const std::string& path, const Status& encoded,
               std::span<const std::uint8_t> png, PendingFile& ahead);

  // Once every frame is written: makes them durable where the run was asked to.
  Status finish() { return files_.finish(); }

 private:
  FileIdentity input_;
  WholeFiles files_;
  // Every file made by the writing thread, in hold order: the calls of a run then come in the
  // same order on every run, as the tests that fail the Nth of them need.
  bool in_order_;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace tilegrab
