// pending_file.hpp - a file being written that is not yet under its name
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/file_identity.hpp"

#include "files/output_folder.hpp"

namespace tilegrab {

class WholeFiles;

// The file that WholeFiles::open made and commit() puts in place. Dropped before that (a
// failure, an interruption), it leaves nothing: the name keeps what it had. It keeps the memory
// of its names from file to file.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { discard(); }

  // Where the file's bytes go; -1 when none is open.
  int descriptor() const { return descriptor_; }

  // Closes what is open and removes the temporary name, if there is one.
  void discard();

 private:
  friend class WholeFiles;

  enum class Form : std::uint8_t {
    unnamed,    // a file without a name in its folder, linked to its name once whole
    temporary,  // a file under a temporary name in its folder, renamed once whole
    in_place,   // the FIFO or device itself
    spooled,    // a spool file, copied to the FIFO or device `place_` once whole
  };

  Form form_ = Form::unnamed;
  int descriptor_ = -1;
  int place_ = -1;         // spooled: the FIFO or device
  bool replaces_ = false;  // a file is under the name already
  // Made without a look at the name, which was taken to be free as the one before it was; the
  // inputs are those open() was given, looked at should the name turn out to be taken.
  bool guessed_ = false;
  std::span<const FileIdentity> inputs_;
  std::shared_ptr<OutputFolder> folder_;  // unnamed, temporary
  std::string name_;                      // the final name in folder_
  std::string temporary_;                 // the temporary name in folder_ while the file has one
};

}  // namespace tilegrab
