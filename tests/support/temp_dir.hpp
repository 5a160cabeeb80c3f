// temp_dir.hpp - a fresh temporary folder, removed with everything in it when the test ends
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tilegrab::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures and outputs.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace tilegrab::testing
