// What the audio download takes for audio: the judgement of a Content-Type, and the resumable
// download (AudioClient::Download) against answers that are no audio, empty, or coded, with
// bytes of an earlier try in place or without.
#include "http/audio_answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http/audio_client.h"
#include "support/album_site.h"
#include "support/proxy_variables.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

struct TypeCase {
  std::string contentType;
  bool notAudio;
};

class NotAudioType : public ::testing::TestWithParam<TypeCase> {};

// notAudio is the answer IsNotAudio is expected to give for contentType.
TEST_P(NotAudioType, OnlyADocumentIsRefused) {
  EXPECT_EQ(IsNotAudio(GetParam().contentType), GetParam().notAudio) << GetParam().contentType;
}

// These are refused as documents: the text types, and the JSON and XML application types including
// the +xml and +json suffixes. Parameters, letter case and surrounding spaces make no difference.
INSTANTIATE_TEST_SUITE_P(
    Documents, NotAudioType,
    ::testing::Values(TypeCase{"text/html", true}, TypeCase{"text/html; charset=utf-8", true},
                      TypeCase{"  TEXT/HTML ;charset=gbk", true}, TypeCase{"text/plain", true},
                      TypeCase{"text/xml", true}, TypeCase{"text/css", true},
                      TypeCase{"application/xhtml+xml", true}, TypeCase{"application/xml", true},
                      TypeCase{"application/json", true},
                      TypeCase{"application/json; charset=utf-8", true},
                      TypeCase{"application/problem+json", true},
                      TypeCase{"application/atom+xml", true}));

// Everything else passes, including an empty type, generic binary types and video. Near misses
// such as texts/html or application/jsonx are not documents, so the match is on whole type names
// and not on prefixes.
INSTANTIATE_TEST_SUITE_P(
    Audio, NotAudioType,
    ::testing::Values(TypeCase{"", false}, TypeCase{"audio/mpeg", false},
                      TypeCase{"audio/mp3", false}, TypeCase{"Audio/MPEG", false},
                      TypeCase{"audio/x-m4a", false}, TypeCase{"application/octet-stream", false},
                      TypeCase{"binary/octet-stream", false},
                      TypeCase{"application/x-download", false}, TypeCase{"video/mp4", false},
                      TypeCase{"application/ogg", false}, TypeCase{"octet-stream", false},
                      TypeCase{";", false}, TypeCase{"texts/html", false},
                      TypeCase{"application/jsonx", false}));

// MediaTypeOf drops the parameters after ";", trims spaces and lowercases, and NotAudioReason
// reports only that media type.
TEST(NotAudioReason, NamesTheMediaTypeOnly) {
  EXPECT_EQ(MediaTypeOf(" Text/HTML ; charset=UTF-8"), "text/html");
  EXPECT_EQ(NotAudioReason("text/html; charset=utf-8"), "not audio: text/html");
  EXPECT_EQ(NotAudioReason("Application/JSON"), "not audio: application/json");
}

TEST(NotAudioReason, ShowsNoControlCharacterAndStaysShort) {
  // The control byte and the byte above ASCII each show as "?", and letters are lowercased.
  EXPECT_EQ(NotAudioReason("text/\x1B[2J\xE4"), "not audio: text/?[2j?");
  const std::string reason = NotAudioReason("text/" + std::string(500, 'a'));
  // A type of 500 letters is cut, so the reason is the 11-character prefix plus 64 characters.
  EXPECT_EQ(reason.size(), std::string("not audio: ").size() + 64);
  // The leading space is trimmed, and the trailing carriage return shows as "?".
  EXPECT_EQ(UndecodableReason(" br\r"), "cannot decode Content-Encoding: br?");
}

// Runs without proxy variables and puts back what it found; a file "a.mp3" is ready.
class AudioClientAnswer : public ::testing::Test {
 protected:
  // Connecting gets 3000 ms. The file starts empty, and tests that resume overwrite it with the
  // bytes of an earlier try.
  void SetUp() override {
    limits.connectTimeout = std::chrono::milliseconds(3000);
    file = scratch.path() / "a.mp3";
    WriteWholeFile(file, "");
  }
  // Each call builds a new AudioClient from limits, so a test can change limits just before it
  // downloads. Download updates resume in place.
  Outcome Download(const RawHttpServer& server, ResumePoint& resume,
                   const DownloadProgress& progress = {}) {
    AudioClient client(limits);
    return client.Download(server.Origin() + "/a.mp3", file, resume, progress);
  }

  TransferPolicy limits;
  ScratchFolder scratch;
  fs::path file;

 private:
  testing::WithoutProxyVariables proxies_;
};

// Every request gets the same raw bytes, and the true in RawReply closes the connection after each
// reply.
RawHttpServer Answering(std::string bytes) {
  return RawHttpServer([bytes](const RawRequest&) { return RawReply{bytes, true}; });
}

TEST_F(AudioClientAnswer, APageIsRefusedAtItsHeadAndFailsForGood) {
  RawHttpServer server = Answering(RawHttpServer::Answer(
      "200 OK", {"Content-Type: text/html; charset=utf-8"}, "<html>Please log in</html>"));
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  // The Content-Type in the head is enough to refuse the answer: nothing is written, received
  // stays 0, and kNotAudio is not transient.
  EXPECT_EQ(result.reason, "not audio: text/html");
  EXPECT_EQ(result.kind, FailureKind::kNotAudio);
  EXPECT_FALSE(IsTransient(result.kind, result.status));
  EXPECT_EQ(result.received, 0);
  EXPECT_EQ(ReadWholeFile(file), "");
}

// An answer to a resumed request that is a page, or empty, leaves the bytes in place and the
// resume point as they were: the next try asks for the same rest again.
struct KeptCase {
  // The fields are the status line text, the header lines, the body, and the reason the failure is
  // expected to give.
  std::string status;
  std::vector<std::string> headers;
  std::string body;
  std::string reason;
};

class KeptTable : public AudioClientAnswer, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptTable, TheBytesInPlaceStay) {
  WriteWholeFile(file, "0123");
  const KeptCase& c = GetParam();
  RawHttpServer server = Answering(RawHttpServer::Answer(c.status, c.headers, c.body));
  // The fields are length, validator and total: 4 of 10 bytes of version "v1" are already in
  // place.
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, c.reason);
  EXPECT_EQ(ReadWholeFile(file), "0123");
  EXPECT_EQ(resume.length, 4);
  EXPECT_EQ(resume.validator, "\"v1\"");
  EXPECT_EQ(resume.total, 10);
  ASSERT_EQ(server.Requests().size(), 1u);
  // Exactly one request went out, asking for bytes=4-, the rest after the 4 bytes in place.
  EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=4-");
}

// The 206 matches both the version and the range, yet it is refused for its type. A 200 with an
// empty body and a 204 both count as empty answers. In every case the file and the resume point
// stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptTable,
    ::testing::Values(
        KeptCase{"206 Partial Content",
                 {"Content-Type: text/html", "ETag: \"v1\"", "Content-Range: bytes 4-9/10"},
                 "<html>",
                 "not audio: text/html"},
        KeptCase{"200 OK", {"Content-Type: application/json"}, "{}", "not audio: application/json"},
        KeptCase{"200 OK", {"Content-Type: audio/mpeg", "ETag: \"v2\""}, "", "empty answer"},
        KeptCase{"204 No Content", {}, "", "empty answer"}));

TEST_F(AudioClientAnswer, AnEmptyAnswerFailsTransiently) {
  RawHttpServer server =
      Answering(RawHttpServer::Answer("200 OK", {"Content-Type: audio/mpeg"}, ""));
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "empty answer");
  EXPECT_EQ(result.kind, FailureKind::kEmptyAnswer);
  // Unlike kNotAudio, kEmptyAnswer is transient, so a retry is worth making.
  EXPECT_TRUE(IsTransient(result.kind, result.status));
}

// The body is gzip-coded and decoded on its way to the file. The request must not ask for any
// coding.
TEST_F(AudioClientAnswer, ACodedAnswerIsSavedDecodedWithoutAskingForACoding) {
  const std::string audio = testing::AudioBytes(100000, 3);
  const std::string coded = testing::Gzip(audio);
  RawHttpServer server = Answering(RawHttpServer::Answer(
      "200 OK", {"Content-Type: audio/mpeg", "Content-Encoding: gzip", "ETag: \"v1\""}, coded));
  ResumePoint resume;
  std::vector<std::pair<std::int64_t, std::int64_t>> told;
  // The progress callback records every (bytes, total) pair it is told.
  const Outcome result = Download(server, resume, [&](std::int64_t bytes, std::int64_t total) {
    told.emplace_back(bytes, total);
  });
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_TRUE(ReadWholeFile(file) == audio);
  EXPECT_EQ(result.received, static_cast<std::int64_t>(audio.size()));
  // received counts decoded bytes, while contentLength is the coded length sent on the wire. The
  // resume point records the decoded size, 100000, as both its length and its total.
  EXPECT_EQ(result.contentLength, static_cast<std::int64_t>(coded.size()));
  EXPECT_EQ(resume.length, static_cast<std::int64_t>(audio.size()));
  EXPECT_EQ(resume.total, static_cast<std::int64_t>(audio.size()));
  EXPECT_EQ(resume.validator, "\"v1\"");
  // The file's bytes, never the coded stream's length as their total.
  ASSERT_FALSE(told.empty());
  // Every report gives -1 as the total, and the last report reaches the decoded size.
  for (const auto& [bytes, total] : told) EXPECT_EQ(total, -1) << bytes;
  EXPECT_EQ(told.back().first, static_cast<std::int64_t>(audio.size()));
  ASSERT_EQ(server.Requests().size(), 1u);
  // Neither Accept-Encoding nor TE was sent, so the coding was not asked for.
  EXPECT_EQ(server.Requests()[0].HeaderCount("Accept-Encoding"), 0);
  EXPECT_EQ(server.Requests()[0].HeaderCount("TE"), 0);
}

TEST_F(AudioClientAnswer, ACodedBodyCutShortIsNeverContinued) {
  const std::string coded = testing::Gzip(testing::AudioBytes(100000, 4));
  // The head announces the full coded length, but only half of the body is sent before the server
  // closes.
  RawHttpServer server = Answering(
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nETag: \"v1\"\r\n"
      "Content-Length: " +
      std::to_string(coded.size()) + "\r\n\r\n" + coded.substr(0, coded.size() / 2));
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.kind, FailureKind::kCutShort);
  // The reason counts coded bytes: half of the announced Content-Length.
  EXPECT_EQ(result.reason, "body cut short (" + std::to_string(coded.size() / 2) + " of " +
                               std::to_string(coded.size()) + " bytes)");
  // Nothing to continue: the next try asks for the whole file.
  EXPECT_EQ(resume.length, 0);
  EXPECT_TRUE(resume.validator.empty());
  // The second try starts over, with neither Range nor If-Range.
  Download(server, resume);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].HeaderCount("Range"), 0);
  EXPECT_EQ(server.Requests()[1].HeaderCount("If-Range"), 0);
}

TEST_F(AudioClientAnswer, ACodedRangeAnswerDoesNotContinueTheFile) {
  WriteWholeFile(file, "0123");
  RawHttpServer server = Answering(RawHttpServer::Answer(
      "206 Partial Content",
      {"Content-Encoding: gzip", "ETag: \"v1\"", "Content-Range: bytes 4-9/10"}, "456789"));
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "range answer does not continue the file");
  // A coded 206 cannot be appended to the bytes in place, so the file is cut to zero and the
  // resume point cleared.
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(resume.length, 0);
}

TEST_F(AudioClientAnswer, AnUnknownCodingFailsSayingWhich) {
  RawHttpServer server =
      Answering(RawHttpServer::Answer("200 OK", {"Content-Encoding: compress"}, "0123456789"));
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "cannot decode Content-Encoding: compress");
  // The reason names the coding it cannot decode, and the failure is not transient.
  EXPECT_FALSE(IsTransient(result.kind, result.status));
}

}  // namespace
}  // namespace quellora
