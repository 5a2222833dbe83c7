// How the built program tries a track again: which failures are retried and how often, what the
// line says, how a server's Retry-After holds every request back, and how a body cut short
// continues with a Range request without ever saving a splice of two versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"
#include "support/socket_servers.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

// Builds an error answer whose body is the text "error " plus the status, so a body never passes
// for audio or JSON; extra headers such as Retry-After are passed through unchanged.
SiteAnswer Status(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
  SiteAnswer answer;
  answer.status = status;
  answer.body = "error " + std::to_string(status);
  answer.contentType = "text/plain";
  answer.headers = std::move(headers);
  return answer;
}

// Leaves the status at SiteAnswer's default and sends the bytes as audio/mpeg; CutAudio and
// PartialAudio build on it and only change length or status.
SiteAnswer Audio(const std::string& bytes,
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
  SiteAnswer answer;
  answer.body = bytes;
  answer.contentType = "audio/mpeg";
  answer.headers = std::move(headers);
  return answer;
}

// The first cutAt bytes of bytes, announced whole: the connection closes short of its length.
SiteAnswer CutAudio(const std::string& bytes, std::size_t cutAt,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  SiteAnswer answer = Audio(bytes.substr(0, cutAt), std::move(headers));
  // The announced length stays the full size while the body is cut, so for bytes of 20000 and
  // cutAt 7000 the client is promised 20000 but receives 7000.
  answer.announcedLength = bytes.size();
  return answer;
}

// bytes from first on, as a 206 answer to "Range: bytes=first-".
SiteAnswer PartialAudio(const std::string& bytes, std::size_t first,
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
  SiteAnswer answer = Audio(bytes.substr(first), std::move(headers));
  answer.status = 206;
  // For 20000 bytes and first 7000 this yields "bytes 7000-19999/20000", the last byte index being
  // size minus one.
  answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                   std::to_string(bytes.size() - 1) + "/" +
                                                   std::to_string(bytes.size()));
  return answer;
}

SiteAnswer Description(const std::string& origin, const std::string& title) {
  SiteAnswer answer;
  // The description always points at /audio/1.mp3 on the same origin with album "Album"; tests
  // needing another audio path rewrite the body.
  answer.body = TrackJson(origin + "/audio/1.mp3", "Album", title);
  answer.contentType = "application/json; charset=utf-8";
  return answer;
}

// The constructor scripts a search for "a" that finds one album whose first page lists a single
// track, /u1/sound/1; each test then scripts that track's description and audio.
class Retries : public ::testing::Test {
 protected:
  Retries() {
    site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
  }
  ProgramResult Run(std::vector<std::string> extra = {}) {
    // One job keeps requests in a fixed order, and a retry wait of 0.01 keeps retried runs fast;
    // extra options go after these fixed ones.
    std::vector<std::string> arguments = {"--origin",          site.Origin(), "--output-dir",
                                          out.path().string(), "--jobs",      "1",
                                          "--retry-wait",      "0.01"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // The standard input lines "a", "1" and "1" answer the program's prompts, picking the first
    // album and track.
    return RunQuelloraDl(arguments, "a\n1\n1\n");
  }
  // Keeps only requests whose target matches exactly, in the order the server recorded them, so a
  // test can count tries per path.
  std::vector<RecordedRequest> RequestsFor(const std::string& target) {
    std::vector<RecordedRequest> found;
    for (const auto& request : site.server().Requests()) {
      if (request.target == target) found.push_back(request);
    }
    return found;
  }

  AlbumSite site;
  ScratchFolder out;
};

// One row: what the description and the audio answer, try after try, and what comes of it.
struct FaultCase {
  const char* name;
  std::vector<SiteAnswer> descriptions;  // empty: a good description every time
  std::vector<SiteAnswer> audio;
  // Passed as the value of --retries, so a value of "3" allows one first try plus three more.
  std::string retries;
  /// The rest of the line after "    失败：", or empty when the track is saved.
  std::string failure;
  // Expected request counts per path; TriesRunOut expects four audio requests and "HTTP 500, 4
  // tries" from a one-entry list, so it relies on the sequence repeating its last answer.
  std::size_t descriptionRequests;
  std::size_t audioRequests;
};

class FaultTable : public Retries, public ::testing::WithParamInterface<FaultCase> {};

// Every table case uses these same 3000 bytes, and the saved file must equal them.
const std::string kBytes = AudioBytes(3000, 9);

std::vector<FaultCase> FaultCases() {
  // EveryTransientStatus needs all six retries: the statuses 408, 429, 500, 502, 503 and 504 each
  // fail once before the seventh try saves. The description cases end with 0 audio requests,
  // because audio is never asked for without a description.
  return {
      {"TransientThenSaved", {}, {Status(503), Status(502), Audio(kBytes)}, "3", "", 1, 3},
      {"EveryTransientStatus",
       {},
       {Status(408), Status(429), Status(500), Status(502), Status(503), Status(504),
        Audio(kBytes)},
       "6",
       "",
       1,
       7},
      {"TriesRunOut", {}, {Status(500)}, "3", "HTTP 500, 4 tries", 1, 4},
      {"NoRetriesMeansOneTry", {}, {Status(503)}, "0", "HTTP 503", 1, 1},
      {"NotFoundIsPermanent", {}, {Status(404)}, "3", "HTTP 404", 1, 1},
      {"ForbiddenIsPermanent", {}, {Status(403)}, "3", "HTTP 403", 1, 1},
      {"NotImplementedIsPermanent", {}, {Status(501)}, "3", "HTTP 501", 1, 1},
      {"RetryAfterZeroIsHonoured",
       {},
       {Status(429, {{"Retry-After", "0"}}), Audio(kBytes)},
       "3",
       "",
       1,
       2},
      {"LongRetryAfterFailsAtOnce",
       {},
       {Status(503, {{"Retry-After", "600"}})},
       "3",
       "HTTP 503, Retry-After 600 s is too long",
       1,
       1},
      {"DescriptionRetriedLikeAudio", {Status(503), Status(504)}, {Audio(kBytes)}, "3", "", 3, 1},
      {"DescriptionNotFound",
       {Status(404)},
       {Audio(kBytes)},
       "3",
       "no track description: HTTP 404",
       1,
       0},
      {"DescriptionTriesRunOut",
       {Status(500), Status(500), Status(500)},
       {Audio(kBytes)},
       "2",
       "no track description: HTTP 500, 3 tries",
       3,
       0},
      {"DescriptionNotJsonIsPermanent",
       {Audio("<html>not json</html>")},
       {Audio(kBytes)},
       "3",
       "track description is not JSON",
       1,
       0},
  };
}

TEST_P(FaultTable, TriesAndOutcome) {
  const FaultCase& fault = GetParam();
  std::vector<SiteAnswer> descriptions = fault.descriptions;
  // A good description always follows the scripted faults, so DescriptionRetriedLikeAudio gets
  // 503, then 504, then the good one, which makes three description requests.
  descriptions.push_back(Description(site.Origin(), "Track"));
  site.SetSequence("/tracks/1.json", descriptions);
  site.SetSequence("/audio/1.mp3", fault.audio);
  const ProgramResult run = Run({"--retries", fault.retries});
  if (fault.failure.empty()) {
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(TrackLines(run), SavedLine("Track") + ClosingLine(1, 0));
    EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"Album/Track.MP3"});
    EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track.MP3"), kBytes);
  } else {
    // A track whose description never arrived has no title to show.
    const std::string title = fault.audioRequests == 0 ? "" : "Track";
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // The line is the failed-line start, a full-width colon, the case's text and CRLF, followed by
    // a closing line counting 0 saved and 1 failed.
    EXPECT_EQ(TrackLines(run),
              FailedLineStart(title) + "：" + fault.failure + "\r\n" + ClosingLine(0, 1));
    // Even after a partial body, no file of any kind may remain.
    EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
  }
  EXPECT_EQ(RequestsFor("/tracks/1.json").size(), fault.descriptionRequests);
  EXPECT_EQ(RequestsFor("/audio/1.mp3").size(), fault.audioRequests);
}

// Each case's name becomes the test's suffix, so names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Retries, RefusedConnectionIsRetriedAndCountsItsTries) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  SiteAnswer description;
  // The audio URL uses the port from ClosedPort(), so every audio try fails to connect and never
  // reaches the scripted site.
  description.body = TrackJson(closed + "/audio/1.mp3", "Album", "Track");
  description.contentType = "application/json; charset=utf-8";
  site.Set("/tracks/1.json", description);
  const ProgramResult run = Run({"--retries", "2"});
  EXPECT_EQ(run.exitCode, 1);
  const std::string progress = TrackLines(run);
  // rfind with position 0 only matches at the start, so this checks that the line begins with the
  // failed prefix and "cannot connect".
  EXPECT_EQ(progress.rfind(FailedLineStart("Track") + "：cannot connect", 0), 0u) << progress;
  // With --retries 2 the connection is tried three times, and the count ends the line.
  EXPECT_NE(progress.find(", 3 tries\r\n"), std::string::npos) << progress;
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
}

TEST_F(Retries, RetryAfterHoldsBackEveryRequestToThatHost) {
  // Two tracks on one host: track 1's audio asks for a pause of 1 s. Nothing else may reach the
  // host before the pause is over, track 2's description included.
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1", "/u1/sound/2"}));
  site.Set("/tracks/1.json", Description(site.Origin(), "One"));
  SiteAnswer second = Description(site.Origin(), "Two");
  // Description always names /audio/1.mp3, so the second track's body is rebuilt to point at its
  // own audio.
  second.body = TrackJson(site.Origin() + "/audio/2.mp3", "Album", "Two");
  site.Set("/tracks/2.json", second);
  site.SetSequence("/audio/1.mp3", {Status(503, {{"Retry-After", "1"}}), Audio(kBytes)});
  site.Set("/audio/2.mp3", Audio(AudioBytes(100, 2)));
  const ProgramResult run = Run({"--retries", "3"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(TrackLines(run), SavedLine("One") + SavedLine("Two") + ClosingLine(2, 0));
  const std::vector<RecordedRequest> requests = site.server().Requests();
  // The first /audio/1.mp3 request is the one that got the 503 with Retry-After 1, since it comes
  // first in the sequence.
  const auto paused = std::find_if(requests.begin(), requests.end(), [](const auto& request) {
    return request.target == "/audio/1.mp3";
  });
  ASSERT_NE(paused, requests.end());
  ASSERT_NE(paused + 1, requests.end());
  for (auto later = paused + 1; later != requests.end(); ++later) {
    // Every later request, including the retry and track 2's description and audio, must come at
    // least 990 ms after the 503 was answered.
    EXPECT_GE(later->arrival - paused->arrival, std::chrono::milliseconds(990))
        << later->target << " came too early";
  }
  // The very next request is the retry itself, so nothing for track 2 was sent during the pause.
  EXPECT_EQ((paused + 1)->target, "/audio/1.mp3");
}

TEST_F(Retries, CutBodyContinuesWithRangeAndIfRange) {
  const std::string bytes = AudioBytes(20000, 4);
  site.Set("/tracks/1.json", Description(site.Origin(), "Track"));
  const std::vector<std::pair<std::string, std::string>> version = {{"ETag", "\"v1\""}};
  // Responders run on the server's threads: they hold copies, never the test's locals.
  site.SetResponder("/audio/1.mp3", [bytes, version](const httplib::Request& request) {
    // The first request, without Range, gets 7000 of 20000 bytes; any ranged retry gets a 206 for
    // bytes 7000 to 19999, and the two halves joined equal the whole file.
    if (!request.has_header("Range")) return CutAudio(bytes, 7000, version);
    return PartialAudio(bytes, 7000, version);
  });
  const ProgramResult run = Run({"--retries", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(TrackLines(run), SavedLine("Track") + ClosingLine(1, 0));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track.MP3"), bytes);
  const std::vector<RecordedRequest> audio = RequestsFor("/audio/1.mp3");
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].HeaderCount("Range"), 0);
  // The retry asks only for the bytes not yet held and carries the ETag from the cut answer as
  // If-Range.
  EXPECT_EQ(audio[1].Header("Range"), "bytes=7000-");
  EXPECT_EQ(audio[1].Header("If-Range"), "\"v1\"");
  // The retry keeps the audio request's shape (HTTP/1.1: a run with retries keeps connections).
  EXPECT_EQ(audio[0].version, "HTTP/1.1");
  EXPECT_EQ(audio[1].version, "HTTP/1.1");
  // The retry keeps the first request's Accept header as well as its HTTP version.
  EXPECT_EQ(audio[1].Header("Accept"), "*/*");
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"Album/Track.MP3"});
}

TEST_F(Retries, LastModifiedServesAsValidatorWithoutETag) {
  const std::string bytes = AudioBytes(9000, 5);
  const std::string modified = "Sun, 06 Nov 1994 08:49:37 GMT";
  site.Set("/tracks/1.json", Description(site.Origin(), "Track"));
  site.SetResponder("/audio/1.mp3", [bytes, modified](const httplib::Request& request) {
    // With no ETag, the Last-Modified date from the cut answer is what the retry must send as
    // If-Range.
    if (!request.has_header("Range")) return CutAudio(bytes, 1000, {{"Last-Modified", modified}});
    return PartialAudio(bytes, 1000, {{"Last-Modified", modified}});
  });
  const ProgramResult run = Run({"--retries", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track.MP3"), bytes);
  const std::vector<RecordedRequest> audio = RequestsFor("/audio/1.mp3");
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[1].Header("If-Range"), modified);
}

TEST_F(Retries, ChangedVersionStartsTheFileOver) {
  // The first answer breaks off; meanwhile the file changed, so the server answers the Range
  // request whole, with the new version. The saved file is the new version, never a splice.
  const std::string oldBytes = AudioBytes(12000, 6);
  const std::string newBytes = AudioBytes(15000, 7);
  site.Set("/tracks/1.json", Description(site.Origin(), "Track"));
  site.SetResponder("/audio/1.mp3", [oldBytes, newBytes](const httplib::Request& request) {
    // The old version is cut at 5000 of 12000 bytes; a ranged request then gets a plain full
    // answer of 15000 new bytes, which must replace the 5000 held rather than follow them.
    if (!request.has_header("Range")) return CutAudio(oldBytes, 5000, {{"ETag", "\"old\""}});
    return Audio(newBytes, {{"ETag", "\"new\""}});
  });
  const ProgramResult run = Run({"--retries", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track.MP3"), newBytes);
  // at(1) throws if there was no second request, which fails the test instead of reading past the
  // end.
  EXPECT_EQ(RequestsFor("/audio/1.mp3").at(1).Header("If-Range"), "\"old\"");
}

TEST_F(Retries, RangeAnswerThatDoesNotContinueStartsOver) {
  // A 206 from the wrong offset, then one of a different version: neither is appended; the
  // next try asks for the whole file.
  const std::string bytes = AudioBytes(10000, 8);
  site.Set("/tracks/1.json", Description(site.Origin(), "Track"));
  const std::vector<std::pair<std::string, std::string>> version = {{"ETag", "\"v1\""}};
  // The counter is shared through a shared_ptr and is atomic because the responder is copied and
  // runs on server threads; it counts ranged requests seen.
  auto ranged = std::make_shared<std::atomic<int>>(0);
  site.SetResponder("/audio/1.mp3", [bytes, version, ranged](const httplib::Request& request) {
    if (!request.has_header("Range")) {
      // A request without Range gets the cut answer only before any ranged request; after one, it
      // gets the whole file.
      return *ranged == 0 ? CutAudio(bytes, 4000, version) : Audio(bytes, version);
    }
    // The first ranged request, for bytes=4000-, is answered from offset 100; the program drops
    // it, and its third request, without Range, gets the full file.
    if (++*ranged == 1) return PartialAudio(bytes, 100, version);
    return PartialAudio(bytes, 4000, {{"ETag", "\"v2\""}});
  });
  const ProgramResult run = Run({"--retries", "3"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track.MP3"), bytes);
  const std::vector<RecordedRequest> audio = RequestsFor("/audio/1.mp3");
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[1].Header("Range"), "bytes=4000-");
  EXPECT_EQ(audio[2].HeaderCount("Range"), 0);
}

TEST_F(Retries, CutBodyWithNoRetriesLeftFailsAndLeavesNoFile) {
  const std::string bytes = AudioBytes(8000, 3);
  site.Set("/tracks/1.json", Description(site.Origin(), "Track"));
  // A single fixed answer cut at 2000 of 8000 bytes; with --retries 0 there is no second try, and
  // the cut is reported with both byte counts.
  site.Set("/audio/1.mp3", CutAudio(bytes, 2000, {{"ETag", "\"v1\""}}));
  const ProgramResult run = Run({"--retries", "0"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(TrackLines(run), FailedLineStart("Track") +
                                 "：body cut short (2000 of 8000 bytes)\r\n" + ClosingLine(0, 1));
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quellora::testing
