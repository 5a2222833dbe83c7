#include "runtime/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "runtime/codepage.h"
#include "runtime/pending_file.h"

namespace quellora {

Text CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE || buffer.size() > (1u << 20)) return Text();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  // getcwd never ends with "/" except at the root, which is what callers expect.
  return FromUtf8(buffer);
}

bool DirectoryCreate(const Text& path) {
  if (path.empty()) return false;
  return ::mkdir(ToUtf8(path).c_str(), 0777) == 0;
}

bool FileExists(const Text& name) {
  if (name.empty() || name.back() == '/') return false;
  struct stat info {};
  return ::stat(ToUtf8(name).c_str(), &info) == 0;
}

bool FileWriteBytes(const Text& fileName, std::initializer_list<const Bytes*> parts) {
  if (fileName.empty()) return false;
  const std::filesystem::path file(ToUtf8(fileName));
  PendingFile pending = PendingFile::Beside(file);
  if (!pending.ok()) return false;
  for (const Bytes* part : parts) {
    if (part == nullptr || part->empty()) continue;
    if (!pending.Write(part->data(), part->size())) return false;
  }
  return pending.CommitAs(file);
}

bool FileWriteBytes(const Text& fileName, const Bytes& bytes) {
  return FileWriteBytes(fileName, {&bytes});
}

}  // namespace quellora
