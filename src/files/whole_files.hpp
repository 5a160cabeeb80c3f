// whole_files.hpp - every output of a run put under its name whole, by one writer
//
// Both programs write their files through one WholeFiles object a run: the snapshot, every held
// frame, the video. What a name leads to decides how (output_name.hpp):
//   - a new file, or one that replaces a file, is made in the folder it goes to without a name
//     (O_TMPFILE) and linked to its name once whole, or renamed over the file there; where the
//     file system makes no file without a name, and for a file written at once (an image) that
//     replaces another, it is written under a hidden temporary name (temporary_name.hpp) and
//     renamed. A reader, a crash or another run writing the same name
//     at the same time finds the old file or the new one, never a part, and a folder that takes
//     no new file (full, out of inodes, read-only) fails the run with the old file untouched;
//   - a FIFO or a device is written in place; a file that is read back as it is written (a
//     video's index moved to its front) is written into a spool file first and copied to it at
//     the end (spool_file.hpp).
// The writer keeps what a run needs from file to file: the folder open, whether its file system
// makes unnamed files, which folders it has cleaned of the temporary files of runs that died
// (stale_temporaries.hpp), and which file systems it must flush at the end.
//
// Files that follow one another into one folder under free names (held frames) may be made and
// written ahead, on other threads, while the files before them are put in place: make_ahead()
// makes the file without a name that open() would have made, and commit() links it as it would.
// Only naming is left in order; a file made ahead whose name turns out taken is put where the
// name leads, as open() would have put it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "files/durability.hpp"
#include "files/output_folder.hpp"
#include "files/output_name.hpp"
#include "files/pending_file.hpp"

namespace tilegrab {

enum class Access : std::uint8_t {
  write,      // written once from start to end
  read_back,  // sought in and read back while it is written (a muxer's second pass)
};

class WholeFiles {
 public:
  // Reads the umask (owner_and_permissions.hpp): make it before other threads create files.
  explicit WholeFiles(Durability durability = Durability::none);
  WholeFiles(const WholeFiles&) = delete;
  WholeFiles& operator=(const WholeFiles&) = delete;

  // Makes the file that commit() will put at `path` (raw bytes, as given), into `file`. Refuses
  // a name that is one of `inputs` before anything is made; `inputs` must stay as they are until
  // the file is committed or dropped. A file that will replace another
  // gets that one's permissions, and its owner where the process may. Opening a FIFO waits for
  // its reader until a signal ends the wait. The first time a run writes into a folder, the
  // temporary files that dead runs left there are removed. Fails with "create output file" and
  // the system's description (the name keeps what it had), "output file is an input file",
  // "create temporary file" for a spool file, or the interruption.
  Status open(const char* path, std::span<const FileIdentity> inputs, Access access,
              PendingFile& file);

  // On any thread, beside the one that opens and commits: makes into `file` the file that open()
  // would make for `path` (Access::write) when its name is free in the folder of the new files
  // put in place before it, a file without a name there, for commit() to link. Makes nothing and
  // gives false until a new file has been linked in that folder, while the last name looked at
  // was taken, for a path in another folder, and where the system refuses the file: open() then
  // makes it, and meets what refused it. `inputs` must stay as they are until the file is
  // committed or dropped.
  bool make_ahead(std::string_view path, std::span<const FileIdentity> inputs,
                  PendingFile& file) const;

  // Puts `file`, written whole, under its name, replacing what is there; when its bytes cannot
  // all reach it the failure names `write_step`, else "sync output file", "rename output file"
  // or the interruption, and the name keeps what it had. With Durability::each_file the file's
  // bytes are flushed before it gets its name and its folder after; a failure of that last flush
  // ("sync output folder") leaves the file under its name.
  Status commit(PendingFile& file, StepName write_step);

  // With Durability::at_end, flushes every file system the run has written files to; fails with
  // "sync output files" when one reports an error. Else does nothing.
  Status finish();

 private:
  bool open_guessing_new(const char* path, std::span<const FileIdentity> inputs, PendingFile& file);
  // Makes a file without a name in `folder` for `name` there, taken to be free: false where the
  // system refuses it.
  static bool make_guessed(const std::shared_ptr<OutputFolder>& folder, std::string_view name,
                           std::span<const FileIdentity> inputs, PendingFile& file);
  void set_guess_new(bool guess);
  // A new file was linked in `folder`: files may be made ahead there while names stay free.
  void offer_ahead(const std::shared_ptr<OutputFolder>& folder);
  Status open_in_place(const char* path, std::span<const FileIdentity> inputs, Access access,
                       PendingFile& file, bool& regular);
  Status make_in_folder(Access access, PendingFile& file);
  Result<std::shared_ptr<OutputFolder>> folder_for(std::string_view path);
  Status place(PendingFile& file, StepName write_step);
  Status link_unnamed(PendingFile& file, StepName write_step);
  // Links the file open as `descriptor` to `name` in `folder`; 0, or -1 with errno.
  int link_descriptor(int descriptor, int folder, const char* name);
  Status place_where_taken(PendingFile& file, StepName write_step);
  Status rename_temporary(PendingFile& file, StepName write_step);

  Durability durability_;
  bool linkable_;  // /proc/self/fd is there, by which an unnamed file is given its name
  // Whether the kernel links a descriptor itself (AT_EMPTY_PATH) for this process, which spares
  // the walk of /proc/self/fd/N, until it says it does not.
  bool links_by_descriptor_ = true;
  OutputName name_;
  // The last name looked at was free, as the next in its folder is likely to be (held frames): the
  // next file is made without a look at its name.
  bool guess_new_ = false;
  std::shared_ptr<OutputFolder> folder_;  // the folder of the last file made
  // The one folder files are made ahead in, set once and kept for the writer's life, since
  // other threads may still be making files there; and it again while they may, else null.
  std::shared_ptr<OutputFolder> ahead_folder_;
  std::atomic<const OutputFolder*> ahead_{nullptr};
  std::vector<FileIdentity> cleaned_;  // the folders already cleaned this run
  // Durability::at_end: a folder of each file system written to.
  std::vector<std::shared_ptr<OutputFolder>> file_systems_;
  std::uint64_t temporary_names_ = 0;  // the count in each temporary name this process makes
};

}  // namespace tilegrab
