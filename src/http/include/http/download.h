// The simple HTTP download: an HTTP/1.0 GET of an absolute http or https address, separate from
// the program's own HTTP client. Used for the audio files.
//
// Every request goes out on an easy handle of the calling thread, kept until the thread ends;
// connections are not reused between calls. The request line is "GET <target> HTTP/1.0" (under a
// transfer policy that keeps audio connections: "HTTP/1.1", and the handle's connection is kept
// for its next call to the same host) with the user agent "Mozilla/4.0 (compatible; MSIE 6.0;
// Windows NT 5.0)", "Accept: */*" and no caching; the fragment (from the first "#") is dropped; the
// address is sent as UTF-8 with blanks, control and non-ASCII bytes percent-encoded; redirects are
// followed (http and https only, at most 10); the proxy is the transfer policy's
// (http/transfer_policy.h), else the environment's (http_proxy, https_proxy, all_proxy, no_proxy,
// as libcurl reads them), as for every transfer; the run's cookie store, when there is one, gives
// and keeps cookies (http/cookie_jar.h). Thread-safe: calls on different threads run side by side,
// each on its own handle and connection.
//
// No content coding is asked for (no Accept-Encoding), but a coded body that comes anyway is
// decoded: every form gets, and counts, the decoded bytes. The file forms take only audio: a 2xx
// answer whose Content-Type names a document (a page: text/*, application/json, ...) fails as
// "not audio: text/html" before any of its body is read, and a 2xx answer without a body fails
// as "empty answer"; neither touches the file.
//
// The transfer policy in force (http/transfer_policy.h) bounds every call: connecting takes at
// most its connect time-out; a transfer that trickles below its minimum rate over its window
// fails as stalled; a body above the limit (the memory limit for the in-memory forms, the file
// limit for HttpDownloadFile), or a Content-Length above it, fails at once. An interrupt
// (runtime/interrupt.h) ends a transfer within about a second, and none starts while one is set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "http/outcome.h"
#include "http/transfer_policy.h"
#include "runtime/text.h"

namespace quellora {

// Every form answers with an Outcome (http/outcome.h): done when the server answered 2xx, the
// body arrived whole and (for the file forms) the file was written and put in place; else failed
// with its kind and a short ASCII reason, e.g. "HTTP 404", "body cut short (10 of 100 bytes)",
// "cannot connect: ...", "cannot reach the proxy 127.0.0.1:3128: connection refused", "cannot
// write file" (or, from the resumable download, the file system's reason: "no space left on
// device" ...), "larger than 4 GiB", "stalled: less than 1 KiB/s for 60 s", "interrupted", "not
// audio: text/html", "empty answer", "cannot decode Content-Encoding: br", "redirect to an
// unsupported address", "too many redirects". Either way it carries the final answer's status,
// Retry-After, ETag and Last-Modified, the body bytes received and the announced length.

/// Where the download of one file stands between its tries: the first length bytes of the file
/// are those of one version of it, named by validator and total.
struct ResumePoint {
  std::int64_t length = 0;
  /// That version's strong ETag, else its Last-Modified; empty when its answer had neither.
  std::string validator;
  /// That version's whole length; -1 when unknown.
  std::int64_t total = -1;
};

/// The body of the response, whatever its status (an error page's body is returned like any
/// other); the bytes received so far when the transfer breaks or the memory limit stops it; empty
/// for the empty address (without any network activity), an address that is not http or https, or
/// no answer.
Bytes HttpReadFile(const Text& address);

/// HttpReadFile that also says how it went; body receives what HttpReadFile would return.
Outcome HttpReadFileChecked(const Text& address, Bytes& body);

/// Streams the body into fileName as it arrives, so the body never has to fit in memory. The
/// bytes go to a temporary file in the target folder, which replaces fileName only when the
/// outcome is done (2xx and whole); otherwise the temporary file is removed and an existing file
/// keeps its bytes.
Outcome HttpDownloadFile(const Text& address, const Text& fileName);

/// HttpDownloadFile for a file-system path: its bytes go to the system as they are, so a folder
/// or file name that is no valid UTF-8 works too. An empty path fails with "no file name".
Outcome HttpDownloadFile(const Text& address, const std::filesystem::path& file);

/// Streams the body into file (an existing file, e.g. a PendingFile's path), continuing what an
/// earlier try left there. When resume.length > 0 the request asks for "Range: bytes=N-" with
/// "If-Range: <validator>" (when resume has one); a 206 that continues that same version (it
/// starts at N, and its total and validator, where given, are the version's) is written after the
/// first N bytes; any other 2xx answer is written from the start; the body of any other answer is
/// dropped and the file left as it was. A 206 that does not continue the version fails the try
/// (transient, as a body cut short) and empties the file. resume is updated to what the file
/// holds afterwards, so the next try continues from there; a version known neither by a validator
/// nor by its length is not resumed. The outcome is done only when the file holds one whole
/// version. The file is never truncated while an answer is not 2xx, so a 503 keeps the bytes in
/// place; an answer that is not audio, or is empty, leaves the file and resume as they were. A
/// coded body (Content-Encoding) is written decoded and never continued: a coded 206 does not
/// continue the version, and a coded answer that fails leaves resume empty, so the next try starts
/// over. Progress is told no total for a coded body (its Content-Length counts the coded stream).
/// resume is kept current while the transfer runs: once an answer is placed, and before any byte
/// of the file changes for it, resume names the version the file is to hold (its validator, and
/// its total when known) and the bytes kept of it (emptied for a 206 that does not continue it),
/// and progress (the AudioClient form) is told that length; after that the file grows only with
/// that version's bytes. So a progress callback may read resume to learn which version the
/// bytes it is told of belong to. A write the file system refuses fails the try with its reason
/// (e.g. "no space left on device", runtime/file_error.h), and the file is cut back to the bytes
/// resume counts.
Outcome HttpDownloadResumable(const Text& address, const std::filesystem::path& file,
                              ResumePoint& resume);

/// Told, many times a second while a body arrives, the bytes of the file so far and its whole
/// length (-1 while unknown). Runs on the downloading thread, inside the transfer: keep it short.
using DownloadProgress = std::function<void(std::int64_t bytes, std::int64_t total)>;

/// HttpDownloadFile for a name written as a literal: a Text in the program's code page.
Outcome HttpDownloadFile(const Text& address, const char* fileName);

}  // namespace quellora
