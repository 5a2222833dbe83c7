/*
 * Bridges code-page Text to std::filesystem through UTF-8 paths, turning each failure into false
 * or empty Text instead of an exception; writes gather in a PendingFile beside the target, then
 * commit at once.
 */
#include "runtime/files.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/codepage.h"
#include "runtime/path_text.h"
#include "runtime/pending_file.h"

namespace quellora {

Text CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return Text();
  // The current folder never ends with a separator except at the root, which callers expect.
  return FromUtf8(PathToUtf8(current));
}

bool DirectoryCreate(const Text& path) {
  if (path.empty()) return false;
  std::error_code error;
  // False also when the folder already exists, since create_directory reports only a folder it
  // made.
  return std::filesystem::create_directory(PathFromUtf8(ToUtf8(path)), error);
}

bool FileExists(const Text& name) {
  // A trailing slash names a folder, never a file.
  if (name.empty() || name.back() == '/') return false;
  std::error_code error;
  return std::filesystem::exists(PathFromUtf8(ToUtf8(name)), error);
}

bool FileWriteBytes(const Text& fileName, std::initializer_list<const Bytes*> parts) {
  if (fileName.empty()) return false;
  const std::filesystem::path file = PathFromUtf8(ToUtf8(fileName));
  PendingFile pending = PendingFile::Beside(file);
  if (!pending.ok()) return false;
  for (const Bytes* part : parts) {
    // Skipped parts still reach the commit, so a list of only null or empty parts writes an empty
    // file.
    if (part == nullptr || part->empty()) continue;
    if (!pending.Write(part->data(), part->size())) return false;
  }
  return pending.CommitAs(file);
}

bool FileWriteBytes(const Text& fileName, const Bytes& bytes) {
  return FileWriteBytes(fileName, {&bytes});
}

}  // namespace quellora
