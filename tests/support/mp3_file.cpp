/*
 * Makes MP3 bytes for tests and reads back what a test checks in them. Mp3Frames repeats one fixed
 * frame, and ServerTag renders an ID3v2.3 tag with TagLib. ReadMp3 first walks the leading ID3v2
 * headers itself to find where audio starts and whether a frame sync is there. It then hands all
 * the bytes to TagLib's MPEG::File through an in-memory stream to get the first frame offset and
 * the first tag's fields.
 */
#include "support/mp3_file.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

#include <fstream>
#include <iterator>

namespace quellora::testing {
namespace {

std::string Utf8(const TagLib::String& text) {
  // to8Bit with true gives UTF-8 instead of Latin-1.
  return text.to8Bit(true);
}

}  // namespace

std::string Mp3Frames(int count, char fill) {
  // Bytes 4 to 20 stay zero after the header bytes, and fill takes bytes 21 to 416. A count of 3
  // gives 1251 bytes, and 0 or less gives none.
  std::string frame(417, fill);
  frame.replace(0, 21, std::string(21, '\0'));
  frame.replace(0, 4, "\xFF\xFB\x90\xC4");
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += frame;
  return bytes;
}

std::string ServerTag(const std::string& title, const std::string& genre,
                      const std::string& comment) {
  TagLib::ID3v2::Tag tag;
  tag.setTitle(TagLib::String(title, TagLib::String::UTF8));
  tag.setGenre(TagLib::String(genre, TagLib::String::UTF8));
  tag.setComment(TagLib::String(comment, TagLib::String::UTF8));
  const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
  return std::string(bytes.data(), bytes.size());
}

Mp3Facts ReadMp3(const std::string& bytes) {
  Mp3Facts facts;
  std::size_t at = 0;
  // completeTagSize covers the header and any footer, so at lands just past each tag. The walk
  // stops at the first spot without "ID3" or with too few bytes left for a header.
  while (bytes.size() >= at + TagLib::ID3v2::Header::size() && bytes.compare(at, 3, "ID3") == 0) {
    const TagLib::ID3v2::Header header(
        TagLib::ByteVector(bytes.data() + at, TagLib::ID3v2::Header::size()));
    // Post-increment: the version is taken only for the first tag, and every tag is counted.
    if (facts.leadingTags++ == 0) facts.tagVersion = header.majorVersion();
    at += header.completeTagSize();
  }
  facts.audioAt = at;
  // A sync needs 0xFF, then a byte whose top three bits are set: 11 set bits in all.
  facts.frameSyncAtAudio = bytes.size() >= at + 2 &&
                           static_cast<unsigned char>(bytes[at]) == 0xFF &&
                           (static_cast<unsigned char>(bytes[at + 1]) & 0xE0) == 0xE0;
  TagLib::ByteVectorStream stream(TagLib::ByteVector(bytes.data(), bytes.size()));
  // stream is declared before file, so it outlives the file that reads from it.
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance());
  // If TagLib rejects the bytes, only the facts found by the header walk are returned.
  if (!file.isValid()) return facts;
  facts.firstFrame = file.firstFrameOffset();
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
  if (tag == nullptr) return facts;
  facts.title = Utf8(tag->title());
  facts.album = Utf8(tag->album());
  facts.artist = Utf8(tag->artist());
  facts.comment = Utf8(tag->comment());
  facts.genre = Utf8(tag->genre());
  const TagLib::ID3v2::FrameList& track = tag->frameList("TRCK");
  // The raw frame text keeps forms such as "3/25" whole.
  if (!track.isEmpty()) facts.track = Utf8(track.front()->toString());
  // The TIT2 count lets a test see a duplicated title frame, which title() alone would hide.
  facts.titleFrames = static_cast<int>(tag->frameList("TIT2").size());
  return facts;
}

Mp3Facts ReadMp3File(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string, read as no tags and no sync.
  return ReadMp3(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace quellora::testing
