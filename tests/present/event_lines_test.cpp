// The lines of the events file, from given inputs: exact JSON text, one line each, UTF-8 from
// the program's code page, and valid JSON even from bytes that do not convert.
#include "present/event_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/gb_text.h"

namespace quellora {
namespace {

using testing::Gb;

// Every expected line carries this exact string, so each event function must write the time it is
// given unchanged; the parameterised test also checks it after parsing.
constexpr const char* kTime = "2024-05-01T08:30:00.250Z";

// Shared base for the three ending cases; each case sets only the fields its event kind writes.
// The title goes in through Gb and must come out as the UTF-8 literal.
TrackEnd End(TrackEnd::Kind kind) {
  TrackEnd end;
  end.kind = kind;
  end.trackId = "10003";
  end.title = TrackTitle::Of(Gb("第03回 吕布/貂蝉"));
  return end;
}

struct LineCase {
  const char* name;
  std::string line;
  std::string expected;
};

class EventLineTable : public ::testing::TestWithParam<LineCase> {};

// Checks the exact text first, then that the line parses on its own and carries the format version
// and time.
TEST_P(EventLineTable, IsOneJsonObjectOnOneLine) {
  const LineCase& c = GetParam();
  EXPECT_EQ(c.line, c.expected) << c.name;
  ASSERT_FALSE(c.line.empty());
  // The first newline is the last byte, so each event is exactly one line ending in a newline.
  EXPECT_EQ(c.line.find('\n'), c.line.size() - 1) << c.name;
  const nlohmann::json parsed = nlohmann::json::parse(c.line);
  EXPECT_EQ(parsed["v"], kEventFormatVersion);
  EXPECT_EQ(parsed["time"], kTime);
}

LineCase Saved() {
  TrackEnd end = End(TrackEnd::Kind::kSaved);
  // The path is written as given, not rebuilt from the title: here the title has a slash where the
  // file name has an underscore.
  end.file = "/out/三国演义/第03回 吕布_貂蝉_ 连环计.MP3";
  end.bytes = 48213;
  end.tries = 2;
  // A saved track writes path, bytes and tries, in that order after id and title.
  return {
      "saved", TrackEndedEvent(3, end, kTime),
      R"({"v":1,"type":"track_saved","time":"2024-05-01T08:30:00.250Z","position":3,)"
      R"("id":"10003","title":"第03回 吕布/貂蝉","path":"/out/三国演义/第03回 吕布_貂蝉_ 连环计.MP3",)"
      R"("bytes":48213,"tries":2})"
      "\n"};
}

LineCase Failed() {
  TrackEnd end = End(TrackEnd::Kind::kFailed);
  end.reason = "HTTP 503, 4 tries";
  end.tries = 4;
  // A failed track has no path key; its reason text is written as given, including the comma.
  return {"failed", TrackEndedEvent(7, end, kTime),
          R"({"v":1,"type":"track_failed","time":"2024-05-01T08:30:00.250Z","position":7,)"
          R"("id":"10003","title":"第03回 吕布/貂蝉","reason":"HTTP 503, 4 tries","tries":4})"
          "\n"};
}

LineCase Skipped() {
  TrackEnd end = End(TrackEnd::Kind::kSkipped);
  end.file = "/out/a.MP3";
  end.reason = "file exists";
  // A skip writes its reason under "why", not "reason", and writes neither bytes nor tries even
  // though tries is left at its default.
  return {"skipped", TrackEndedEvent(1, end, kTime),
          R"({"v":1,"type":"track_skipped","time":"2024-05-01T08:30:00.250Z","position":1,)"
          R"("id":"10003","title":"第03回 吕布/貂蝉","path":"/out/a.MP3","why":"file exists"})"
          "\n"};
}

// Table cases cover every event kind, including an empty album list, which still writes an empty
// array.
INSTANTIATE_TEST_SUITE_P(
    Events, EventLineTable,
    ::testing::Values(
        LineCase{
            "listed",
            AlbumsListedEvent({{Gb("三国演义"), "/u1001/album/7", Gb("老王 Studio")},
                               {"B", "/u2/album/1", "P"}},
                              kTime),
            R"({"v":1,"type":"albums_listed","time":"2024-05-01T08:30:00.250Z","albums":[)"
            R"({"index":1,"name":"三国演义","publisher":"老王 Studio","link":"/u1001/album/7"},)"
            R"({"index":2,"name":"B","publisher":"P","link":"/u2/album/1"}]})"
            "\n"},
        LineCase{"nothing listed", AlbumsListedEvent({}, kTime),
                 R"({"v":1,"type":"albums_listed","time":"2024-05-01T08:30:00.250Z","albums":[]})"
                 "\n"},
        LineCase{"chosen", AlbumChosenEvent({2, Gb("三国志"), "", 12}, kTime),
                 R"({"v":1,"type":"album_chosen","time":"2024-05-01T08:30:00.250Z","index":2,)"
                 R"("name":"三国志","tracks":12})"
                 "\n"},
        // An album given by its address was never listed: its address stands for the index.
        LineCase{"chosen by address",
                 AlbumChosenEvent({0, Gb("三国志"), "http://h.test/u1/album/7?page=2", 12}, kTime),
                 R"({"v":1,"type":"album_chosen","time":"2024-05-01T08:30:00.250Z",)"
                 R"("address":"http://h.test/u1/album/7?page=2","name":"三国志","tracks":12})"
                 "\n"},
        LineCase{"chosen by address, page without a name",
                 AlbumChosenEvent({0, "", "http://h.test/u1/album/7", 0}, kTime),
                 R"({"v":1,"type":"album_chosen","time":"2024-05-01T08:30:00.250Z",)"
                 R"("address":"http://h.test/u1/album/7","name":"","tracks":0})"
                 "\n"},
        LineCase{"started", TrackStartedEvent(5, "10005", kTime),
                 R"({"v":1,"type":"track_started","time":"2024-05-01T08:30:00.250Z",)"
                 R"("position":5,"id":"10005"})"
                 "\n"},
        Saved(), Failed(), Skipped(),
        LineCase{"closing", RunEndedEvent({20, 3, 2}, 1, kTime),
                 R"({"v":1,"type":"run_ended","time":"2024-05-01T08:30:00.250Z","saved":20,)"
                 R"("failed":3,"skipped":2,"exit_code":1})"
                 "\n"},
        LineCase{"closing after an interrupt", RunEndedEvent({0, 1, 0}, 130, kTime),
                 R"({"v":1,"type":"run_ended","time":"2024-05-01T08:30:00.250Z","saved":0,)"
                 R"("failed":1,"skipped":0,"exit_code":130})"
                 "\n"}));

// The exact text is not fixed here; only that parsing succeeds and that the unconvertible bytes
// surface as replacement characters.
TEST(EventLines, TextsThatDoNotConvertStillGiveValidJson) {
  TrackEnd end = End(TrackEnd::Kind::kSaved);
  // A lone lead byte of the code page, a quote and a control character in the title; a file
  // name that is not UTF-8.
  end.title = TrackTitle::Of(std::string("A\x81\"\x01", 4));
  end.file = std::string("/out/\xFF\xFE.MP3");
  const std::string line = TrackEndedEvent(1, end, kTime);
  // Even with a control byte in the input, the line holds exactly one newline, at its end, so the
  // control byte is escaped in the JSON rather than written raw.
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  const nlohmann::json parsed = nlohmann::json::parse(line);
  // The lone lead byte becomes one U+FFFD; the quote and the control character survive as
  // themselves once parsed.
  EXPECT_EQ(parsed["title"], "A\xEF\xBF\xBD\"\x01");
  // Each of the two bytes that are not UTF-8 becomes its own U+FFFD, giving two in a row.
  EXPECT_EQ(parsed["path"], "/out/\xEF\xBF\xBD\xEF\xBF\xBD.MP3");
}

TEST(EventLines, TimeIsUtcWithMilliseconds) {
  using namespace std::chrono;
  // 08:30:00 plus 250 milliseconds on this day is exactly kTime, tying the formatter to the
  // constant the other tests use.
  const system_clock::time_point moment =
      sys_days{year{2024} / 5 / 1} + hours{8} + minutes{30} + milliseconds{250};
  EXPECT_EQ(EventTime(moment), kTime);
  // 86399 seconds is one second short of a day, giving 23:59:59; with no fraction the milliseconds
  // are still written as three zeros.
  EXPECT_EQ(EventTime(sys_days{year{1999} / 12 / 31} + seconds{86399}), "1999-12-31T23:59:59.000Z");
}

}  // namespace
}  // namespace quellora
