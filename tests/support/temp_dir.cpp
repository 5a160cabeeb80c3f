// temp_dir.cpp - a fresh temporary folder, removed with everything in it when the test ends
#include "support/temp_dir.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tilegrab::testing {

// Gives a test its own folder, plus helpers to fill and inspect it. mkdtemp creates the folder and
// overwrites the X's of the pattern in place, so path_ is taken from the pattern afterwards; the
// destructor removes that whole tree.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tilegrab-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state as well, so this one check covers both
  // opening and writing.
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool file_exists(const std::string& path) {
  // lstat does not follow symbolic links, so a dangling link counts as existing.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace tilegrab::testing
