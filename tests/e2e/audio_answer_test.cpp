// What the built program takes for a track's audio. An answer that is a page (a login wall, a
// rate limit's page, an error in JSON) or that is empty fails the track and saves nothing; a coded
// answer that comes although the request asks for none is saved decoded, and one cut short is
// fetched again from its start, never continued; a redirect that cannot be followed says why.
// Every audio request goes out exactly as before: no Accept-Encoding.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAudio = AudioBytes(70000, 5);

// The answer to the index-th audio request (from 0).
using AudioReply = std::function<RawReply(const RawRequest& request, std::size_t index)>;

RawReply Answer(const std::string& status, const std::vector<std::string>& headers,
                const std::string& body) {
  return RawReply{RawHttpServer::Answer(status, headers, body), true};
}

AudioReply Always(RawReply reply) {
  return [reply](const RawRequest&, std::size_t) { return reply; };
}

// A 200 answer of that Content-Type line (none when empty) with body.
AudioReply Typed(const std::string& contentType, const std::string& body) {
  std::vector<std::string> headers;
  if (!contentType.empty()) headers.push_back("Content-Type: " + contentType);
  return Always(Answer("200 OK", headers, body));
}

struct AnswerCase {
  const char* name;
  AudioReply reply;
  /// The end of the track's line after "    失败：", empty for a saved track.
  std::string reason;
  /// The audio requests the run makes (with --retries 1: 2 for a passing failure).
  std::size_t requests;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kGzipped = Gzip(kAudio);

// A gzip answer cut at half its announced length the first time, whole afterwards.
RawReply CutGzipOnce(const RawRequest&, std::size_t index) {
  const std::vector<std::string> headers = {"Content-Type: audio/mpeg", "Content-Encoding: gzip",
                                            "ETag: \"v1\""};
  if (index > 0) return Answer("200 OK", headers, kGzipped);
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (const std::string& line : headers) head += line + "\r\n";
  head += "Content-Length: " + std::to_string(kGzipped.size()) + "\r\n\r\n";
  return RawReply{head + kGzipped.substr(0, kGzipped.size() / 2), true};
}

std::vector<AnswerCase> Cases() {
  return {
      // Pages: the body is no audio, whatever the status says; not worth another try.
      {"HtmlWall", Typed("text/html; charset=utf-8", "<html><body>Please log in</body></html>"),
       "not audio: text/html", 1},
      {"PlainTextRateLimit", Typed("text/plain", "Too many requests, slow down"),
       "not audio: text/plain", 1},
      {"XhtmlPage", Typed("application/xhtml+xml", "<html/>"), "not audio: application/xhtml+xml",
       1},
      {"JsonError", Typed("Application/JSON", "{\"error\":\"quota exceeded\"}"),
       "not audio: application/json", 1},
      {"ProblemJson", Typed("application/problem+json", "{}"),
       "not audio: application/problem+json", 1},
      {"EmptyHtmlPage", Typed("text/html", ""), "not audio: text/html", 1},
      // No body at all: worth another try.
      {"EmptyBody", Typed("audio/mpeg", ""), "empty answer, 2 tries", 2},
      {"NoContent", Always(Answer("204 No Content", {}, "")), "empty answer, 2 tries", 2},
      // Codings: decoded when libcurl knows them, else the track says why.
      {"GzipBody",
       Always(Answer("200 OK", {"Content-Type: audio/mpeg", "Content-Encoding: gzip"}, kGzipped)),
       "", 1},
      {"CutGzipStartsOver", CutGzipOnce, "", 2},
      {"UnknownCoding",
       Always(Answer("200 OK", {"Content-Type: audio/mpeg", "Content-Encoding: compress"}, kAudio)),
       "cannot decode Content-Encoding: compress", 1},
      {"CorruptGzip",
       Always(Answer("200 OK", {"Content-Type: audio/mpeg", "Content-Encoding: gzip"}, kAudio)),
       "cannot decode Content-Encoding: gzip", 1},
      // Redirects that cannot be followed.
      {"RedirectToAnotherScheme",
       Always(Answer("302 Found", {"Location: ftp://127.0.0.1/audio/1.mp3"}, "")),
       "redirect to an unsupported address", 1},
      {"RedirectToNoAddress", Always(Answer("301 Moved", {"Location: http://[bad/1.mp3"}, "")),
       "redirect to an unsupported address", 1},
      {"RedirectLoop", Always(Answer("302 Found", {"Location: /audio/1.mp3"}, "moved")),
       "too many redirects", 11},
      // The control: audio as servers label it, or do not.
      {"AudioMpeg", Typed("audio/mpeg", kAudio), "", 1},
      {"OctetStream", Typed("application/octet-stream", kAudio), "", 1},
      {"NoContentType", Typed("", kAudio), "", 1},
      {"IdentityCoding",
       Always(Answer("200 OK", {"Content-Type: audio/mp3", "Content-Encoding: identity"}, kAudio)),
       "", 1},
  };
}

class AudioAnswer : public ::testing::TestWithParam<AnswerCase> {
 protected:
  AudioAnswer()
      : reply_(GetParam().reply), audio_([this](const RawRequest& request) {
          std::size_t index = 0;
          {
            std::lock_guard lock(mutex_);
            index = served_++;
          }
          return reply_(request, index);
        }) {
    site_.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    site_.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
    site_.Set("/tracks/1.json", TrackJson(audio_.Origin() + "/audio/1.mp3", "Album", "Track"),
              "application/json; charset=utf-8");
  }

  ProgramResult Run() {
    return RunQuelloraDl({"--origin", site_.Origin(), "--output-dir", out_.path().string(),
                          "--jobs", "1", "--retries", "1", "--retry-wait", "0"},
                         "a\n1\n1\n");
  }

  AudioReply reply_;
  std::mutex mutex_;
  std::size_t served_ = 0;
  AlbumSite site_;
  ScratchFolder out_;
  RawHttpServer audio_;
};

TEST_P(AudioAnswer, SavesOnlyAudioAndSaysWhyNot) {
  const AnswerCase& c = GetParam();
  const ProgramResult run = Run();
  if (c.reason.empty()) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TrackLines(run), SavedLine("Track") + ClosingLine(1, 0));
    EXPECT_EQ(FilesBelow(out_.path()), std::vector<std::string>{"Album/Track.MP3"});
    EXPECT_TRUE(ReadWholeFile(out_.path() / "Album" / "Track.MP3") == kAudio);
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(TrackLines(run),
              FailedLineStart("Track") + "：" + c.reason + "\r\n" + ClosingLine(0, 1));
    // Neither the track's file nor a pending one.
    EXPECT_EQ(FilesBelow(out_.path()), std::vector<std::string>{});
  }
  const std::vector<RawRequest> requests = audio_.Requests();
  ASSERT_EQ(requests.size(), c.requests);
  // Every request in the audio request's one shape: no Accept-Encoding, no Range; HTTP/1.1, as
  // a run with retries keeps its audio connections.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(audio_.Port());
  for (const RawRequest& request : requests) {
    EXPECT_EQ(request.method + " " + request.target, "GET /audio/1.mp3");
    EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "GET /audio/1.mp3 HTTP/1.1");
    EXPECT_EQ(request.headerLines,
              (std::vector<std::string>{host,
                                        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; "
                                        "Windows NT 5.0)",
                                        "Accept: */*", "Pragma: no-cache"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AudioAnswer, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                           return std::string(info.param.name);
                         });

// A description fetch ends with the same reasons when its redirect cannot be followed.
class DescriptionRedirect : public ::testing::Test {
 protected:
  DescriptionRedirect() {
    site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
  }
  void Redirect(const std::string& location) {
    SiteAnswer moved;
    moved.status = 302;
    moved.body = "moved";
    moved.headers = {{"Location", location}};
    site.Set("/tracks/1.json", moved);
  }
  ProgramResult Run() {
    return RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string(), "--jobs",
                          "1", "--retries", "1", "--retry-wait", "0"},
                         "a\n1\n1\n");
  }
  std::size_t DescriptionRequests() const {
    std::size_t count = 0;
    for (const std::string& target : site.Targets()) count += target == "/tracks/1.json";
    return count;
  }

  AlbumSite site;
  ScratchFolder out;
};

TEST_F(DescriptionRedirect, ToAnotherSchemeSaysSo) {
  Redirect("ftp://127.0.0.1/tracks/1.json");
  const ProgramResult run = Run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(TrackLines(run), FailedLineStart("") +
                                 "：no track description: redirect to an unsupported address\r\n" +
                                 ClosingLine(0, 1));
  EXPECT_EQ(DescriptionRequests(), 1u);
}

TEST_F(DescriptionRedirect, InALoopSaysSo) {
  Redirect("/tracks/1.json");
  const ProgramResult run = Run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(
      TrackLines(run),
      FailedLineStart("") + "：no track description: too many redirects\r\n" + ClosingLine(0, 1));
  EXPECT_EQ(DescriptionRequests(), 11u);
}

// With the archive, a download cut part-way keeps its partial file for the next run; a wall in
// answer to that run's Range request is not appended to it, and the partial waits, unchanged,
// for a run that gets the real rest.
class WalledResume : public ::testing::Test {
 protected:
  enum class Mode { kCut, kWall, kRest };

  WalledResume()
      : audio_([this](const RawRequest& request) {
          const std::string range = "Content-Range: bytes 4000-" +
                                    std::to_string(bytes_.size() - 1) + "/" +
                                    std::to_string(bytes_.size());
          switch (mode_.load()) {
            case Mode::kCut:
              return RawReply{
                  "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nETag: \"v1\"\r\n"
                  "Content-Length: " +
                      std::to_string(bytes_.size()) + "\r\n\r\n" + bytes_.substr(0, 4000),
                  true};
            case Mode::kWall:
              return Answer("206 Partial Content",
                            {"Content-Type: text/html", "ETag: \"v1\"", range},
                            "<html>Please log in</html>");
            case Mode::kRest:
              break;
          }
          if (request.Header("Range") != "bytes=4000-") return Answer("400 Bad", {}, "");
          return Answer("206 Partial Content", {"Content-Type: audio/mpeg", "ETag: \"v1\"", range},
                        bytes_.substr(4000));
        }) {
    site_.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    site_.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
    site_.Set("/tracks/1.json", TrackJson(audio_.Origin() + "/audio/1.mp3", "Album", "Track"),
              "application/json; charset=utf-8");
  }

  ProgramResult Run() {
    return RunQuelloraDl(
        {"--origin", site_.Origin(), "--output-dir", out_.path().string(), "--archive",
         (state_.path() / "archive.sqlite").string(), "--jobs", "1", "--retries", "0"},
        "a\n1\n1\n");
  }

  const std::string bytes_ = AudioBytes(10000, 9);
  std::atomic<Mode> mode_{Mode::kCut};
  AlbumSite site_;
  ScratchFolder out_;
  ScratchFolder state_;
  RawHttpServer audio_;
};

TEST_F(WalledResume, AWallIsNeverAppendedToAPartialFile) {
  const ProgramResult cut = Run();
  EXPECT_EQ(cut.exitCode, 1) << cut.err;
  EXPECT_EQ(TrackLines(cut), FailedLineStart("Track") +
                                 "：body cut short (4000 of 10000 bytes)\r\n" + ClosingLine(0, 1));
  ASSERT_EQ(FilesBelow(out_.path()), std::vector<std::string>{"Album/Track.MP3.part"});

  mode_ = Mode::kWall;
  const ProgramResult walled = Run();
  EXPECT_EQ(walled.exitCode, 1) << walled.err;
  EXPECT_EQ(TrackLines(walled),
            FailedLineStart("Track") + "：not audio: text/html\r\n" + ClosingLine(0, 1));
  EXPECT_EQ(FilesBelow(out_.path()), std::vector<std::string>{"Album/Track.MP3.part"});
  EXPECT_TRUE(ReadWholeFile(out_.path() / "Album" / "Track.MP3.part") == bytes_.substr(0, 4000));

  mode_ = Mode::kRest;
  const ProgramResult rest = Run();
  EXPECT_EQ(rest.exitCode, 0) << rest.err;
  EXPECT_EQ(TrackLines(rest), SavedLine("Track") + ClosingLine(1, 0));
  EXPECT_EQ(FilesBelow(out_.path()), std::vector<std::string>{"Album/Track.MP3"});
  EXPECT_TRUE(ReadWholeFile(out_.path() / "Album" / "Track.MP3") == bytes_);

  const std::vector<RawRequest> requests = audio_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].HeaderCount("Range"), 0);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Header("Range"), "bytes=4000-");
    EXPECT_EQ(requests[i].Header("If-Range"), "\"v1\"");
  }
}

}  // namespace
}  // namespace quellora::testing
