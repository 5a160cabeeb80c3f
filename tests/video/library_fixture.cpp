// library_fixture.cpp - libraries of small songs for the folder-run tests, and what they leave
#include "video/library_fixture.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {

// Each second is one colour load and 299 empty packs, 300 packs in all, so song_of(3) is 900 packs
// and three seconds long.
std::vector<std::uint8_t> song_of(int seconds) {
  PackStream stream;
  for (int second = 0; second < seconds; ++second) {
    // The level wraps at 16, the number of steps a colour channel has: second 15 gives 15 and
    // second 16 gives 0, so neighbouring seconds still differ.
    const auto level = static_cast<std::uint8_t>(second % 16);
    stream.add(load_color_table_low(EightColors{Rgb{level, 0, 15}}))
        .add_repeated(empty_pack(), 299);
  }
  return stream.bytes();
}

void make_folder(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

std::vector<std::string> files_below(const std::string& folder, const std::string& below) {
  std::vector<std::string> files;
  for (const std::string& name : folder_entries(folder + "/" + below)) {
    // `below` is empty or ends in a slash, so joining it to the name gives a path relative to
    // `folder`.
    const std::string path = below + name;
    // A link must not be followed here: one that leads back to a folder above it would make the
    // recursion endless.
    struct stat status {};
    ::lstat((folder + "/" + path).c_str(), &status);
    if (S_ISDIR(status.st_mode)) {
      const std::vector<std::string> inner = files_below(folder, path + "/");
      files.insert(files.end(), inner.begin(), inner.end());
    } else {
      files.push_back(path);
    }
  }
  return files;
}

std::string file_text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

timespec modified(const std::string& path) {
  struct stat status {};
  // ASSERT_ macros work only in functions that return void, so a failure is recorded here and the
  // function goes on.
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

void set_modified(const std::string& path, timespec time) {
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace tilegrab::testing
