#pragma once
// An archive written to a private temporary file, so that a folder larger
// than memory can still be sent to the engine as a file body. The file goes
// when the last holder lets go.
#include <cstdint>
#include <filesystem>

namespace services {

class SpooledArchive {
 public:
  explicit SpooledArchive(std::filesystem::path path) : path_(std::move(path)) {}
  ~SpooledArchive();
  SpooledArchive(const SpooledArchive&) = delete;
  SpooledArchive& operator=(const SpooledArchive&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The bytes written, once the writer has finished.
  std::uint64_t size() const { return size_; }
  void set_size(std::uint64_t size) { size_ = size; }

 private:
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
};

}  // namespace services
