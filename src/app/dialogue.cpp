#include "app/dialogue.h"

#include <optional>
#include <string>

#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/percent_encoding.h"
#include "runtime/process.h"
#include "runtime/program_text.h"

namespace quellora {
namespace {

void Write(std::string_view utf8) {
  ConsoleWrite(ProgramText(utf8));
}

// The typed album name as one path segment: UTF-8, with blanks, controls, non-ASCII bytes and
// the bytes that would end or escape the segment ("%", "#", "?", "/", "\") percent-encoded. It
// is encoded from UTF-8, never from the code page, whose trail bytes can be "\".
Text SearchSegment(const Text& name) {
  return PercentEncode(ToUtf8(name), PathSegmentDelimiters());
}

// The answer to the question whose prompt was just written: the one given on the command line,
// else a line read from the console. A given answer is not echoed, just as a piped one is not,
// so the transcript is the same either way.
Text Answer(const std::optional<Text>& given) {
  if (!given) return ConsoleReadLine();
  StandardConsole().Flush();
  return *given;
}

}  // namespace

Dialogue::Dialogue(DialogueSettings settings, DownloadObserver& observer)
    : settings_(std::move(settings)), observer_(observer) {}

PageSource& Dialogue::Pages() {
  return settings_.sources.pages != nullptr ? *settings_.sources.pages : webPages_;
}

void Dialogue::ReportPageFailure(const std::string& line) {
  pagesFailed_ = true;
  // Standard output stays the dialogue's own; the reason goes to stderr, after what was written.
  StandardConsole().Flush();
  ErrorLine(line);
}

// --tracks may name positions the album does not have; they are ignored, and said so.
void Dialogue::NoteTracksPastTheEnd() const {
  const int count = ArrayElementCount(TrackIds);
  const int last = settings_.tracks.LastPosition();
  if (last <= count) return;
  StandardConsole().Flush();
  ErrorLine("--tracks: the album has " + std::to_string(count) +
            (count == 1 ? " track" : " tracks") + "; positions past the end are ignored");
}

void Dialogue::WriteCountsAndModePrompt() {
  const Text count = ToText(ArrayElementCount(TrackIds));
  ConsoleWrite(
      TextConcat({ProgramText("\r\n提示信息：当前共搜索到"), count, ProgramText("条声音\r\n")}));
  ConsoleWrite(TextConcat({ProgramText("\r\n提示信息：请选择下载模式：[1]全部下载"), count,
                           ProgramText("条声音\r\n")}));
  Write("\r\n请选择下载方式：");
}

void Dialogue::AskModeAndDownload() {
  DownloadModeAnswer = Answer(settings_.answers.downloadMode);
  if (!Interrupted() && TextCompare(DownloadModeAnswer, "1") == 0) {
    NoteTracksPastTheEnd();
    DownloadTracks();
  }
  // A run started during the collection that was not finished (interrupted) ends here, untold.
  streamed_.reset();
}

void Dialogue::Converse() {
  // After SIGINT or SIGTERM nothing more is asked: a prompt waiting for input gets end of input,
  // and the dialogue ends after the step that was running.
  Write("\r\n软件说明：Quellora专辑下载工具\r\n");
  Write("\r\nTarnwickID：corvel771\r\n");
  Write("\r\n版本号：V1.1\r\n");
  if (!settings_.addresses.empty()) {
    for (const AlbumAddress& album : settings_.addresses) {
      if (Interrupted()) return;
      DownloadAlbumAt(album);
    }
    return;
  }
  Write("\r\n请输入专辑名称：");
  SearchAddress = Answer(settings_.answers.albumName);
  if (Interrupted()) return;
  if (TextCompare(SearchAddress, "") != 0) {
    Write("\r\n提示信息：正在查询请稍候...");
    SearchAddress =
        TextConcat({settings_.download.origin, "/search/", SearchSegment(SearchAddress)});
    SearchAlbums();
    if (Interrupted()) return;
    Write("\r\n请输入专辑序号：");
  }
  AlbumIndexAnswer = Answer(settings_.answers.albumIndex);
  if (Interrupted()) return;
  if (TextCompare(AlbumIndexAnswer, "") != 0) {
    Write("\r\n提示信息：正在查询请稍候...\r\n");
    CollectTracks();
    if (Interrupted()) return;
    WriteCountsAndModePrompt();
  }
  AskModeAndDownload();
}

RunFacts Dialogue::Run() {
  RuntimeInit();
  Converse();
  // An interrupt may have ended the dialogue between a collection and its album's run.
  streamed_.reset();
  RunMessageLoop();
  RunFacts facts;
  facts.signal = InterruptSignal();
  facts.pagesFailed = pagesFailed_;
  facts.trackFailed = tally_.failed > 0;
  return facts;
}

}  // namespace quellora
