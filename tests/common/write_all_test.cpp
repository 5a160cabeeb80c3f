// write_all_test.cpp - every byte through a pipe that fills, in order, or the error that stopped it
#include "common/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

namespace tilegrab {
namespace {

// Both ends of a pipe, closed when the test ends.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0); }
  ~Pipe() {
    for (const int end : ends) {
      if (end >= 0) {
        ::close(end);
      }
    }
  }
  void close_reader() {
    ::close(ends[0]);
    ends[0] = -1;
  }
  int reader() const { return ends[0]; }
  int writer() const { return ends[1]; }

  std::array<int, 2> ends{-1, -1};
};

std::vector<std::uint8_t> counting_bytes(std::size_t count, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t index = 0; index < count; ++index) {
    bytes[index] = static_cast<std::uint8_t>(first + index * 7);
  }
  return bytes;
}

TEST(WriteAll, AFullNonBlockingPipeIsWaitedOnAndEveryPieceArrivesInOrder) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.writer(), F_SETFL, O_NONBLOCK), 0);
  // Pieces of odd sizes, an empty one among them, together far more than a pipe holds (64 KB),
  // so that writes stop part way through a piece.
  const std::vector<std::vector<std::uint8_t>> pieces{
      counting_bytes(100'003, 1), {}, counting_bytes(7, 2), counting_bytes(300'001, 3)};
  std::vector<iovec> batch;
  std::vector<std::uint8_t> expected;
  for (const std::vector<std::uint8_t>& piece : pieces) {
    batch.push_back(iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()});
    expected.insert(expected.end(), piece.begin(), piece.end());
  }

  std::vector<std::uint8_t> received;
  std::thread reader([&] {
    // Late, so that the writer finds the pipe full first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::array<std::uint8_t, 4096> block{};
    while (received.size() < expected.size()) {
      const ssize_t got = ::read(pipe.reader(), block.data(), block.size());
      if (got <= 0) {
        break;
      }
      received.insert(received.end(), block.begin(), block.begin() + got);
    }
  });
  const int outcome = write_all(pipe.writer(), batch);
  reader.join();

  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(received, expected);
}

TEST(WriteAll, APipeWithoutReaderGivesItsErrorNumber) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.close_reader();
  const std::vector<std::uint8_t> bytes = counting_bytes(10, 0);

  EXPECT_EQ(write_all(pipe.writer(), bytes), EPIPE);
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace tilegrab
