// Silent MP3 data made on the fly: MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz, mono, each a
// correct frame header followed by zeroed side information (so no granule holds any audio bits
// and the frame decodes to silence) and main data that decoders skip as ancillary data. A stamp
// written there (a track's id) makes one track's frames differ from another's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quellora::demo {

/// Bytes in one frame (no padding).
inline constexpr std::size_t kMp3FrameBytes = 417;
/// The frame header every frame starts with.
inline constexpr std::uint8_t kMp3FrameHeader[4] = {0xFF, 0xFB, 0x90, 0xC4};
/// Where the main data starts: after the header and 17 bytes of mono side information.
inline constexpr std::size_t kMp3MainDataAt = 4 + 17;

using Mp3Frame = std::array<char, kMp3FrameBytes>;

/// One silent frame with stamp in its main data (cut to what fits).
Mp3Frame SilentMp3Frame(std::string_view stamp);

/// Fills out[0..length) with the bytes at [offset, offset + length) of an endless run of copies
/// of frame; a stream cut at any size starts with a frame header and is whole frames except the
/// last one.
void FillMp3Frames(const Mp3Frame& frame, std::uint64_t offset, char* out, std::size_t length);

}  // namespace quellora::demo
