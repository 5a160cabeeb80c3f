// sound_file.cpp - the sound's file read by libavformat through a descriptor of our own
#include "sound/sound_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "av/av_failure.hpp"
#include "common/interrupt_signals.hpp"
#include "common/interruptible_call.hpp"
#include "common/os_error.hpp"

namespace tilegrab {
namespace {

constexpr StepName kReadStep = "read audio file";
// The size of FFmpeg's own buffer for a file.
constexpr int kIoBufferBytes = 32 * 1024;

// FFmpeg takes a name as a URL; with the file protocol named first the rest is taken as a path,
// whatever it holds. Only the name's extension is used, to help guess the format.
std::string file_url(const std::string& path) {
  return "file:" + path;
}

int read_packet(void* opaque, std::uint8_t* bytes, int size) {
  return static_cast<SoundFile*>(opaque)->read(bytes, size);
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
  return static_cast<SoundFile*>(opaque)->seek(offset, whence);
}

// libavformat's loops over packets and probes ask this between steps.
int interrupted(void*) {
  return interrupting_signal() != 0 ? 1 : 0;
}

// No container opens another file by its name: the sound is the one file given.
int refuse_other_files(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

Failure sound_failure(int error, SourceLocation where) {
  if (Status stopped = check_interrupted(where); !stopped) {
    return std::move(stopped.error());
  }
  return av_failure(kReadStep, error, where);
}

Result<std::shared_ptr<SoundFile>> SoundFile::open(const std::string& path) {
  int descriptor = -1;
  while ((descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    if (errno != EINTR) {
      return failed(Failure(kReadStep, os_error_text(errno)));
    }
    TRY(check_interrupted());
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return failed(Failure(kReadStep, os_error_text(error)));
  }
  return std::shared_ptr<SoundFile>(new SoundFile(descriptor, status, path));
}

SoundFile::SoundFile(int descriptor, const struct stat& status, std::string name)
    : descriptor_(descriptor),
      identity_(identity_of(status)),
      regular_(S_ISREG(status.st_mode)),
      name_(std::move(name)) {}

SoundFile::~SoundFile() {
  ::close(descriptor_);
}

int SoundFile::read(std::uint8_t* bytes, int size) {
  while (true) {
    // A pipe is read once it has bytes: waiting for them is what a signal must be able to end.
    if (const Status ready = regular_ ? check_interrupted() : wait_until_readable(descriptor_);
        !ready) {
      return AVERROR_EXIT;
    }
    const ssize_t got = ::read(descriptor_, bytes, static_cast<std::size_t>(size));
    if (got > 0) {
      gave_bytes_ = true;
      return static_cast<int>(got);
    }
    if (got == 0) {
      ended_ = true;
      return AVERROR_EOF;
    }
    if (errno != EINTR) {
      return AVERROR(errno);
    }
  }
}

std::int64_t SoundFile::seek(std::int64_t offset, int whence) {
  if ((whence & AVSEEK_SIZE) != 0) {
    struct stat status {};
    return ::fstat(descriptor_, &status) == 0 ? status.st_size : AVERROR(errno);
  }
  const off_t position = ::lseek(descriptor_, offset, whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : position;
}

Result<std::unique_ptr<SoundContainer>> SoundContainer::open(std::shared_ptr<SoundFile> file) {
  if (file->can_be_read_again() && file->seek(0, SEEK_SET) != 0) {
    return failed(Failure(kReadStep, os_error_text(errno)));
  }
  return call_interruptibly<std::unique_ptr<SoundContainer>>(
      [file = std::move(file)]() -> Result<std::unique_ptr<SoundContainer>> {
        auto container = std::unique_ptr<SoundContainer>(new SoundContainer());
        container->file_ = file;
        BytesHandle buffer(static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes)));
        if (!buffer) {
          return failed(Failure::out_of_memory(kReadStep));
        }
        // A pipe gives no seek: libavformat then reads it straight through.
        container->io_.reset(avio_alloc_context(buffer.get(), kIoBufferBytes, 0, file.get(),
                                                read_packet, nullptr,
                                                file->can_be_read_again() ? seek_file : nullptr));
        if (!container->io_) {
          return failed(Failure::out_of_memory(kReadStep));
        }
        (void)buffer.release();  // the context's now
        AVFormatContext* opened = avformat_alloc_context();
        if (opened == nullptr) {
          return failed(Failure::out_of_memory(kReadStep));
        }
        opened->pb = container->io_.get();
        opened->flags |= AVFMT_FLAG_CUSTOM_IO;
        opened->interrupt_callback = AVIOInterruptCB{interrupted, nullptr};
        opened->io_open = refuse_other_files;
        const std::string url = file_url(file->name());
        // On failure the context is freed by avformat_open_input itself.
        if (const int error = avformat_open_input(&opened, url.c_str(), nullptr, nullptr);
            error < 0) {
          if (file->found_empty() && interrupting_signal() == 0) {
            return failed(Failure(kReadStep, std::string(kEmptyMedia)));
          }
          return failed(sound_failure(error));
        }
        container->input_.reset(opened);
        if (const int error = avformat_find_stream_info(opened, nullptr); error < 0) {
          return failed(sound_failure(error));
        }
        return container;
      });
}

}  // namespace tilegrab
