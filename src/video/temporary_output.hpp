// temporary_output.hpp - the video written under a temporary name beside its final one
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

// Until commit() the video lives under a hidden temporary name in the output's folder
// (common/temporary_file.hpp), so a run that fails, is interrupted or runs out of memory never
// leaves a file that looks finished; the destructor removes the temporary file on every such
// path. commit() makes the file durable and renames it into place, replacing any file of the
// final name, in one step of the file system.
class TemporaryOutput {
 public:
  // Creates the temporary file beside `final_path` (raw bytes, as given), with the permissions a
  // new file gets, or those (and the owner, where the process may) of the file it will replace.
  // Refuses a final path that is one of `inputs` under any name, since the rename would replace
  // it. Fails with "create output file" or "output file is an input file".
  static Result<TemporaryOutput> create(const std::string& final_path,
                                        const std::vector<FileIdentity>& inputs);

  TemporaryOutput(TemporaryOutput&& other) noexcept;
  TemporaryOutput& operator=(TemporaryOutput&&) = delete;
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput();

  // The open descriptor of the temporary file, for reading, writing and seeking.
  int descriptor() const { return descriptor_; }

  // Flushes the file to the disk, closes it and renames it to the final path, then flushes the
  // folder, so that after a crash the name holds the old file or the whole video. A signal that
  // interrupts the run up to the rename fails it; after the rename the video stays. Fails with
  // "sync video file", "close video file" or "rename video file", or the interruption; the
  // temporary file is removed then too.
  Status commit();

 private:
  TemporaryOutput(std::string final_path, std::string temporary_path, int descriptor)
      : final_path_(std::move(final_path)),
        temporary_path_(std::move(temporary_path)),
        descriptor_(descriptor) {}

  void discard();
  // The interruption, with the file removed, once a signal has interrupted the run.
  Status unless_interrupted();

  std::string final_path_;
  std::string temporary_path_;  // empty once renamed or removed
  int descriptor_ = -1;
};

}  // namespace tilegrab
