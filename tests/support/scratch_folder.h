// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// the owner goes away.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quellora::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The whole content of a file as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);
/// Writes bytes as the whole content of a file.
void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);
/// Every file below folder (hidden ones and temporary ones too; no folders), relative to it,
/// sorted: what a run left behind.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);
/// Every file below folder as FilesBelow names it, with its bytes.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder);

}  // namespace quellora::testing
