/*
 * Serves one track's file as bytes computed from their offset, without storing it. The constructor
 * decides once whether the rendered tag is kept. Fill then splits each request at the tag's end
 * and hands the rest to FillMp3Frames.
 */
#include "track_audio.h"

#include <taglib/id3v2tag.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace quellora::demo {
namespace {

// The rendered ID3v2.4 tag naming the track (TagLib writes its text frames in UTF-8).
std::string TrackTag(std::string_view id, std::string_view title) {
  TagLib::ID3v2::Tag tag;
  tag.setTitle(TagLib::String(std::string(title), TagLib::String::UTF8));
  tag.setComment(TagLib::String("track " + std::string(id), TagLib::String::UTF8));
  const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
  return std::string(bytes.data(), bytes.size());
}

}  // namespace

TrackAudio::TrackAudio(std::string_view id, std::string_view title, std::uint64_t size)
    : frame_(SilentMp3Frame("track " + std::string(id))) {
  std::string tag = TrackTag(id, title);
  // The tag is kept only if it and one frame header fit in the size. Otherwise tag_ stays empty
  // and the file is frames alone.
  if (tag.size() + sizeof kMp3FrameHeader <= size) tag_ = std::move(tag);
}

void TrackAudio::Fill(std::uint64_t offset, char* out, std::size_t length) const {
  if (offset < tag_.size()) {
    const std::size_t n = std::min(length, tag_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out, tag_.data() + offset, n);
    out += n;
    length -= n;
    offset += n;
  }
  // Frames are addressed from the tag's end. With a 60-byte tag, offset 50 and length 20 copy 10
  // tag bytes and then frame bytes 0 to 9.
  if (length > 0) FillMp3Frames(frame_, offset - tag_.size(), out, length);
}

}  // namespace quellora::demo
