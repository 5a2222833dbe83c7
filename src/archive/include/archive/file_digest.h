// The SHA-256 of a file's bytes, read in blocks so a file of any size is hashed in little memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quellora {

/// The SHA-256 of the file's bytes as 64 lower-case hex digits; std::nullopt when the file
/// cannot be opened or read.
std::optional<std::string> FileSha256Hex(const std::filesystem::path& file);

}  // namespace quellora
