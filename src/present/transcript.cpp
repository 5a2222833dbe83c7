/*
 * Writes each track's transcript line and the closing count line to the console. With a display
 * sharing the terminal, every write is wrapped in its Before and After calls, and each heading
 * waits until the track ends.
 */
#include "present/transcript.h"

#include "present/control_characters.h"
#include "runtime/console.h"
#include "runtime/program_text.h"

namespace quellora {
namespace {

Text Heading(const Text& title) {
  return TextConcat({ProgramText("正在下载："), ReplaceControlCharacters(title)});
}

}  // namespace

void Transcript::TrackHeading(std::size_t index, const TrackTitle& title) {
  // With a display, the heading is held back and written together with the outcome, so headed_
  // stays unset.
  if (share_ != nullptr) return;
  Write(Heading(title.text));
  headed_ = index;
}

void Transcript::TrackEnded(std::size_t index, const TrackEnd& end) {
  // The heading is written here unless TrackHeading already wrote it for this same track.
  Text line = headed_ == index ? Text() : Heading(end.title.text);
  headed_ = index;
  switch (end.kind) {
    case TrackEnd::Kind::kSkipped:
      line += ProgramText(end.skip == SkipReason::kArchived ? "    跳过：已下载\r\n"
                                                            : "    跳过：文件已存在\r\n");
      break;
    case TrackEnd::Kind::kSaved:
      line += ProgramText("    完成\r\n");
      break;
    case TrackEnd::Kind::kFailed:
      line += TextConcat({ProgramText("    失败："), ReplaceControlCharacters(end.reason), "\r\n"});
      break;
  }
  Write(line);
}

void Transcript::RunEnded(const DownloadTally& tally) {
  // The skipped count shows only in a run that skipped something.
  const Text skipped =
      tally.skipped == 0
          ? Text()
          : TextConcat({ProgramText("跳过"), ToText(tally.skipped), ProgramText("条，")});
  Write(
      TextConcat({ProgramText("\r\n提示信息：已保存"), ToText(tally.saved), ProgramText("条声音，"),
                  skipped, ProgramText("失败"), ToText(tally.failed), ProgramText("条\r\n")}));
}

// The display erases itself before the write, and the flush makes sure the bytes are out before it
// draws again below them.
void Transcript::Write(const Text& text) {
  if (share_ != nullptr) share_->BeforeConsoleWrite();
  ConsoleWrite(text);
  StandardConsole().Flush();
  if (share_ != nullptr) share_->AfterConsoleWrite();
}

}  // namespace quellora
