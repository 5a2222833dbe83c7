#include "track_tags.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tstring.h>

#include <exception>

namespace quellora {
namespace {

// Replaces the tag's frames of id with one UTF-8 text frame holding value; an empty value leaves
// them.
void SetText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value) {
  if (value.empty()) return;
  tag.removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(TagLib::String(value, TagLib::String::UTF8));
  tag.addFrame(frame);  // the tag owns it from here
}

std::string TrackNumber(const TrackTags& tags) {
  if (tags.number <= 0) return std::string();
  std::string text = std::to_string(tags.number);
  if (tags.count > 0) text += "/" + std::to_string(tags.count);
  return text;
}

std::optional<std::string> Write(const std::filesystem::path& file, const TrackTags& tags) {
  // The audio properties are not needed: only where the first frame is.
  TagLib::MPEG::File audio(file.c_str(), TagLib::ID3v2::FrameFactory::instance(), false);
  if (!audio.isValid()) return "cannot tag: the file cannot be opened";
  if (audio.firstFrameOffset() < 0) return "cannot tag: not MPEG audio";
  if (audio.readOnly()) return "cannot tag: the file cannot be written";
  TagLib::ID3v2::Tag& tag = *audio.ID3v2Tag(true);
  SetText(tag, "TIT2", tags.title);
  SetText(tag, "TALB", tags.album);
  SetText(tag, "TPE1", tags.artist);
  SetText(tag, "TRCK", TrackNumber(tags));
  if (!audio.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                  TagLib::File::DoNotDuplicate)) {
    return "cannot tag: the tag cannot be written";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteTrackTags(const std::filesystem::path& file,
                                          const TrackTags& tags) {
  try {
    return Write(file, tags);
  } catch (const std::exception&) {
    // Out of memory for a tag: the track fails like any other failed write.
    return "cannot tag: the tag cannot be written";
  }
}

}  // namespace quellora
