// memory_input.cpp - bytes in memory opened by libavformat as a file, through its own AVIO context
#include "av/memory_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "av/av_failure.hpp"
#include "common/interrupt_signals.hpp"

namespace tilegrab {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

// Refuses every file that a demuxer would open besides the one it reads.
int refuse_other_files(AVFormatContext* /*context*/, AVIOContext** /*io*/, const char* /*url*/,
                       int /*flags*/, AVDictionary** /*options*/) {
  return AVERROR(EPERM);
}

// libavformat's loops over packets and probes ask this between steps.
int interrupted(void* /*opaque*/) {
  return interrupting_signal() != 0 ? 1 : 0;
}

}  // namespace

int MemoryInput::read_bytes(void* opaque, std::uint8_t* destination, int size) {
  auto& input = *static_cast<MemoryInput*>(opaque);
  const std::size_t left = input.bytes_->size() - input.position_;
  if (left == 0 || size <= 0) {
    return AVERROR_EOF;
  }
  const std::size_t count = std::min(left, static_cast<std::size_t>(size));
  std::memcpy(destination, input.bytes_->data() + input.position_, count);
  input.position_ += count;
  return static_cast<int>(count);
}

std::int64_t MemoryInput::seek(void* opaque, std::int64_t offset, int whence) {
  auto& input = *static_cast<MemoryInput*>(opaque);
  const auto size = static_cast<std::int64_t>(input.bytes_->size());
  if ((whence & AVSEEK_SIZE) != 0) {
    return size;
  }
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = static_cast<std::int64_t>(input.position_);
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < -base || offset > size - base) {
    return AVERROR(EINVAL);
  }
  input.position_ = static_cast<std::size_t>(base + offset);
  return base + offset;
}

Result<std::unique_ptr<MemoryInput>> MemoryInput::open(const std::string& name, SharedBytes bytes,
                                                       StepName step) {
  if (bytes->empty()) {
    return failed(Failure(step, std::string(kEmptyMedia)));
  }
  std::unique_ptr<MemoryInput> input(new MemoryInput(std::move(bytes)));
  BytesHandle buffer(static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes)));
  if (!buffer) {
    return failed(Failure::out_of_memory(step));
  }
  input->io_.reset(
      avio_alloc_context(buffer.get(), kIoBufferBytes, 0, input.get(), read_bytes, nullptr, seek));
  if (!input->io_) {
    return failed(Failure::out_of_memory(step));
  }
  (void)buffer.release();  // the AVIO context owns it now
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) {
    return failed(Failure::out_of_memory(step));
  }
  context->pb = input->io_.get();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->io_open = refuse_other_files;
  context->interrupt_callback = AVIOInterruptCB{interrupted, nullptr};
  // The name is never opened: with an AVIO context given, the probe only weighs its extension.
  // On a failure the context is freed, and `context` set to null.
  if (const int error = avformat_open_input(&context, name.c_str(), nullptr, nullptr); error < 0) {
    return failed(av_failure(step, error));
  }
  input->context_.reset(context);
  if (const int error = avformat_find_stream_info(context, nullptr); error < 0) {
    return failed(av_failure(step, error));
  }
  return input;
}

}  // namespace tilegrab
