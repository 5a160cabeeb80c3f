// sound_file.hpp - the sound's file read by libavformat through a descriptor of our own
//
// FFmpeg is never given the path to open: a name like "concat:a|b" or "http://..." would read
// something else. The file is opened here, and libavformat reads it through callbacks that wait
// for a FIFO's writer only until a signal comes, and that give up once one has. Nor may the
// container open any other file by name (a playlist's entries, an image sequence).
#pragma once

#include <memory>
#include <string>

#include "av/av_handles.hpp"
#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

// The open file, shared by the containers read from it.
class SoundFile {
 public:
  // Opens the file at `path` (raw bytes, as given) for reading. Opening a FIFO waits for its
  // writer, until a signal interrupts the run. Fails with "read audio file" and the system's
  // description, or with the interruption.
  static Result<std::shared_ptr<SoundFile>> open(const std::string& path);

  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  ~SoundFile();

  const FileIdentity& identity() const { return identity_; }
  // Whether it is a regular file, which can be read again from its start: a pipe cannot.
  bool can_be_read_again() const { return regular_; }
  // The path it was opened by, for libavformat to guess a format from the name's extension.
  const std::string& name() const { return name_; }

  // Reads up to `size` bytes for libavformat: their count, AVERROR_EOF at the end, AVERROR_EXIT
  // once a signal has interrupted the run, or FFmpeg's code for the system's error.
  int read(std::uint8_t* bytes, int size);
  // Whether a read has come to the end before any gave a byte: the file holds nothing.
  bool found_empty() const { return ended_ && !gave_bytes_; }
  // What an AVIO context's seek asks for (AVSEEK_SIZE included), on a regular file.
  std::int64_t seek(std::int64_t offset, int whence);

 private:
  SoundFile(int descriptor, const struct stat& status, std::string name);

  int descriptor_;
  FileIdentity identity_;
  bool regular_;
  std::string name_;
  bool gave_bytes_ = false;
  bool ended_ = false;
};

// The container in a SoundFile, opened from the file's start, its streams found.
class SoundContainer {
 public:
  // Reads the container's header from the start of `file`, which must be a regular file unless
  // this is its first reading. libavformat may work on a header for minutes (a tag of many
  // thousands of frames), so this runs apart from the run's thread (interruptible_call.hpp).
  // Fails with "read audio file" and FFmpeg's description, kEmptyMedia for a file that holds
  // nothing (av_failure.hpp), or with the interruption.
  static Result<std::unique_ptr<SoundContainer>> open(std::shared_ptr<SoundFile> file);

  SoundContainer(const SoundContainer&) = delete;
  SoundContainer& operator=(const SoundContainer&) = delete;

  AVFormatContext& context() { return *input_; }

 private:
  SoundContainer() = default;

  // In this order so that the context goes first, then the AVIO context, then the file.
  std::shared_ptr<SoundFile> file_;
  IoHandle io_;
  InputHandle input_;
};

// The failure of a libavformat call on the sound that returned `error`: the interruption when a
// signal made it give up, else FFmpeg's description under "read audio file".
Failure sound_failure(int error, SourceLocation where = SourceLocation::current());

}  // namespace tilegrab
