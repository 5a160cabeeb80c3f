// held_frame_files.hpp - the lines and files of held frames: made on any thread, written in order
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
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
// system refuses there is left to place(), which meets it in hold order as one thread would.
// Files made ahead take room that one thread would take only later: where the file system runs
// short of it (a full disk, a quota, no descriptor left), the writing thread stops all making
// ahead, drops the files made ahead for later frames and tries the frame again, which then meets
// the file system as one thread would. Its buffer is allocated once, when it is made (which may
// throw std::bad_alloc).
class HeldFrameFiles {
 public:
  // With `ahead`, files may be made ahead (write_ahead); without, every file is made by place().
  HeldFrameFiles(const FileIdentity& input, Durability durability, bool ahead);

  // Prints the line of a hold, skipped or written.
  Status print(std::string_view line);

  // On any thread: makes the file for `path` ahead and writes `png` into it, into `ahead`, which
  // holds no file, where the writer can (WholeFiles::make_ahead) and `encoded` is a success;
  // else leaves `ahead` as it is. Never fails: what went wrong is met again by place(). Once
  // stop_ahead() has returned, touches `ahead` no more.
  void write_ahead(const std::string& path, const Status& encoded,
                   std::span<const std::uint8_t> png, PendingFile& ahead);

  // Puts the file at `path` whole: `ahead` where write_ahead() made it, else a file made now with
  // `png` written into it; `ahead` holds no file afterwards. `encoded` is the outcome of encoding
  // `png`: a failure there is reported once the file exists, where writing the file would have
  // met it.
  Status place(const std::string& path, const Status& encoded, std::span<const std::uint8_t> png,
               PendingFile& ahead);

  // Whether `failure`, of place(), may come of files made ahead taking room from the frame: the
  // file system ran short of room or descriptors while files were being made ahead.
  bool short_of_room(const Failure& failure) const;

  // No file is made ahead from now on; waits for those being made.
  void stop_ahead();

  // Once every frame is written: makes them durable where the run was asked to.
  Status finish() { return files_.finish(); }

 private:
  FileIdentity input_;
  WholeFiles files_;
  // Every file made by the writing thread, in hold order: where the run was made so, or where the
  // tests that fail the Nth call of a kind ask for the calls in the same order on every run.
  bool in_order_;
  // Held shared while a file is made ahead, and alone by stop_ahead().
  std::shared_mutex ahead_lock_;
  bool ahead_stopped_ = false;           // under ahead_lock_
  std::atomic<bool> made_ahead_{false};  // a file has been made ahead since the last stop
  std::unique_ptr<OutputFile> file_;
};

}  // namespace tilegrab
