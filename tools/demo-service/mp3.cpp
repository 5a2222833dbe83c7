/*
 * Makes silent MP3 data on demand: one stamped frame is built once, then any byte range of an
 * endless run of copies is filled from it.
 */
#include "mp3.h"

#include <algorithm>
#include <cstring>

namespace quellora::demo {

Mp3Frame SilentMp3Frame(std::string_view stamp) {
  Mp3Frame frame{};
  std::memcpy(frame.data(), kMp3FrameHeader, sizeof kMp3FrameHeader);
  // Main data holds 417 − 21 = 396 bytes, and a longer stamp is cut.
  const std::size_t n = std::min(stamp.size(), kMp3FrameBytes - kMp3MainDataAt);
  std::memcpy(frame.data() + kMp3MainDataAt, stamp.data(), n);
  return frame;
}

void FillMp3Frames(const Mp3Frame& frame, std::uint64_t offset, char* out, std::size_t length) {
  // For example, offset 1000 starts at byte 166 of the third frame (1000 − 834), and every later
  // copy starts at a frame header.
  std::size_t inFrame = static_cast<std::size_t>(offset % kMp3FrameBytes);
  while (length > 0) {
    const std::size_t n = std::min(length, kMp3FrameBytes - inFrame);
    std::memcpy(out, frame.data() + inFrame, n);
    out += n;
    length -= n;
    inFrame = 0;
  }
}

}  // namespace quellora::demo
