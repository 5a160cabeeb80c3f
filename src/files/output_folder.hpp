// output_folder.hpp - a folder that a run writes files into, open for as long as it is used
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

// The folder is opened once and its files are made relative to it: a run of held frames makes
// thousands of files in one folder without looking up its path again.
class OutputFolder {
 public:
  // Opens the folder `path` ("" for the current one): for reading where the process may read it,
  // so that it can be listed and flushed, else only as a place to make files in. Fails with
  // "create output file" and the system's description.
  static Result<std::shared_ptr<OutputFolder>> open(std::string_view path);

  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  const std::string& path() const { return path_; }
  int descriptor() const { return descriptor_; }
  const FileIdentity& identity() const { return identity_; }
  // Whether it was opened for reading: listed and flushed.
  bool readable() const { return readable_; }

  // Whether the folder's file system makes files without a name (O_TMPFILE), until it says it
  // does not.
  bool unnamed_possible() const { return unnamed_possible_; }
  void no_unnamed_files() { unnamed_possible_ = false; }

  // Flushes the folder's entries to the disk. Returns 0, or the error number of a flush that
  // failed; a folder opened only as a place, or on a file system that flushes no folder, counts
  // as flushed.
  int sync() const;

 private:
  OutputFolder(std::string path, int descriptor, bool readable, FileIdentity identity)
      : path_(std::move(path)), descriptor_(descriptor), identity_(identity), readable_(readable) {}

  std::string path_;
  int descriptor_ = -1;
  FileIdentity identity_;
  bool readable_ = false;
  bool unnamed_possible_ = true;
};

}  // namespace tilegrab
