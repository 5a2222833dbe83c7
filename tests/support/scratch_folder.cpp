/*
 * Creates a uniquely named folder with mkdtemp and removes it with everything in it on
 * destruction. Alongside are whole-file read and write helpers and a sorted recursive listing,
 * which FilesUnder pairs with each file's bytes.
 */
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace quellora::testing {

ScratchFolder::ScratchFolder() {
  std::error_code error;
  // Errors are collected, not thrown: if the temporary folder is not found or mkdtemp fails, path_
  // stays empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path(error) / "quellora-XXXXXX").string();
  // mkdtemp rewrites the six X's in place, so it needs a writable NUL-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) {
      // Names are relative to folder, so FilesUnder can join them back as folder / name.
      files.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : FilesBelow(folder)) files[name] = ReadWholeFile(folder / name);
  return files;
}

}  // namespace quellora::testing
