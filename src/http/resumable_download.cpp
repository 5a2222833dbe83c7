#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "audio_download.h"
#include "http/answer_head.h"
#include "http/download.h"
#include "runtime/file_calls.h"
#include "runtime/file_descriptor.h"
#include "runtime/file_error.h"

namespace quellora {
namespace {

// How the answer to a resumed request is written: after the bytes in place, from the start, or
// not at all.
enum class Placement { kUndecided, kAppend, kFromStart, kRangeMismatch, kNotWritten };

// Decides where the final answer's body goes, once its head is complete. A 206 is appended only
// when it continues the very version whose first resume.length bytes are in place: it starts at
// that length, its total is that version's, and a validator it names is that version's.
Placement PlaceAnswer(const AnswerHead& head, const ResumePoint& resume) {
  if (head.status < 200 || head.status > 299) return Placement::kNotWritten;
  if (head.status != 206) return Placement::kFromStart;
  // The range of a coded answer counts bytes of the coded stream, not of the file.
  if (resume.length <= 0 || head.Coded()) return Placement::kRangeMismatch;
  const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
  if (!range || range->first != resume.length) return Placement::kRangeMismatch;
  if (resume.total >= 0 && range->total >= 0 && range->total != resume.total) {
    return Placement::kRangeMismatch;
  }
  const std::string validator = head.Validator();
  if (!resume.validator.empty() && !validator.empty() && validator != resume.validator) {
    return Placement::kRangeMismatch;
  }
  return Placement::kAppend;
}

// Writes the final answer's body where PlaceAnswer says, once its head is complete; keeps resume
// naming the version whose bytes the file holds, and tells progress how the file grows.
class ResumableSink : public TransferSink {
 public:
  ResumableSink(int fd, ResumePoint& resume, const DownloadProgress& progress)
      : fd_(fd), resume_(resume), before_(resume.length), progress_(progress) {}

  void HeadEnded(const AnswerHead& head, const BodyLimit&) override { head_ = &head; }

  bool Body(const char* data, std::size_t size) override {
    if (head_ == nullptr || !Place(*head_)) return false;
    // The body of an error answer is not the file: it is read and dropped.
    if (placement_ == Placement::kNotWritten) return true;
    if (WriteAll(fd_, data, size)) {
      written_ += static_cast<std::int64_t>(size);
      return true;
    }
    // The part of this piece that did get written is not counted: cut it off again, so the
    // file holds exactly the bytes resume will count.
    error_ = errno;
    static_cast<void>(TruncateAt(fd_, Start() + written_));
    return false;
  }

  void Progress(std::int64_t received, std::int64_t total) override {
    if (!progress_) return;
    // Nothing is told before the answer is placed (Place tells what the file is to hold), and
    // the body of an answer that is not the file is not its progress.
    if (placement_ != Placement::kAppend && placement_ != Placement::kFromStart) return;
    const std::int64_t offset = Start();
    progress_(offset + received, total < 0 ? -1 : offset + total);
  }

  /// Decides the placement from the final answer's head (once) and readies the file for it;
  /// false when the answer does not continue the version in place or the file cannot be readied.
  /// Before any byte of the file changes, resume names the version it is to hold and the bytes
  /// of it kept, and progress is told them.
  bool Place(const AnswerHead& head) {
    if (placement_ != Placement::kUndecided) return placement_ != Placement::kRangeMismatch;
    placement_ = PlaceAnswer(head, resume_);
    switch (placement_) {
      case Placement::kAppend:
        Claim(head, resume_.length);
        return Ready(resume_.length);
      case Placement::kFromStart:
        Claim(head, 0);
        return Ready(0);
      case Placement::kRangeMismatch:
        // Not the rest of the version in place: the file is emptied after the transfer.
        resume_ = ResumePoint();
        Tell();
        return false;
      default:
        return true;
    }
  }

  Placement placement() const { return placement_; }
  /// The bytes of this answer written to the file.
  std::int64_t written() const { return written_; }
  /// The errno of a failed write or truncation; 0 when none failed.
  int error() const { return error_; }

 private:
  // Where this answer's body starts in the file.
  std::int64_t Start() const { return placement_ == Placement::kAppend ? before_ : 0; }

  // resume now names the version of this answer: its validator and total where the head gives
  // them, the bytes kept of it.
  // A coded body is never continued (a byte range of it is one of the coded stream), so it names
  // no version: a partial file of it is started over.
  void Claim(const AnswerHead& head, std::int64_t kept) {
    const std::string validator = head.Coded() ? std::string() : head.Validator();
    if (kept == 0) {
      // Its total is its Content-Length, known once the transfer is over (see Advance).
      resume_ = ResumePoint{0, validator, -1};
    } else {
      const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
      if (!validator.empty()) resume_.validator = validator;
      if (range && range->total >= 0) resume_.total = range->total;
    }
    Tell();
  }

  void Tell() {
    if (progress_) progress_(resume_.length, resume_.total);
  }

  // Cuts the file to length and writes from there on.
  bool Ready(std::int64_t length) {
    if (TruncateAt(fd_, length)) return true;
    error_ = errno;
    return false;
  }

  int fd_;
  ResumePoint& resume_;
  // The file's bytes in place before this answer.
  std::int64_t before_;
  const DownloadProgress& progress_;
  // The head of the answer whose body arrives; set by the transfer before any body.
  const AnswerHead* head_ = nullptr;
  Placement placement_ = Placement::kUndecided;
  std::int64_t written_ = 0;
  int error_ = 0;
};

// "Range" and "If-Range" for what resume has in place.
std::vector<std::string> RangeHeaders(const ResumePoint& resume) {
  std::vector<std::string> headers;
  if (resume.length > 0) {
    headers.push_back("Range: bytes=" + std::to_string(resume.length) + "-");
    if (!resume.validator.empty()) headers.push_back("If-Range: " + resume.validator);
  }
  return headers;
}

// After a placed answer: resume says what the file holds now (the sink named the version when
// the answer was placed), and a file short of its version's total fails the try as cut short.
void Advance(Placement placement, std::int64_t before, const ResumableSink& sink,
             ResumePoint& resume, Outcome& result) {
  resume.length = (placement == Placement::kAppend ? before : 0) + sink.written();
  if (placement == Placement::kFromStart) resume.total = result.contentLength;
  // A 206 can be whole for itself and still leave the file short of its total.
  if (result.done() && resume.total >= 0 && resume.length != resume.total) {
    result.Fail(FailureKind::kCutShort, "body cut short (" + std::to_string(resume.length) +
                                            " of " + std::to_string(resume.total) + " bytes)");
  }
}

// After a coded answer written from the start: resume says what the file holds when it is whole,
// and nothing otherwise, so a cut coded body is fetched again from the start, never continued
// (a range would count bytes of the coded stream, not of the decoded file).
void AdvanceCoded(const AnswerHead& head, ResumePoint& resume, const Outcome& result) {
  resume = ResumePoint();
  if (!result.done()) return;
  resume.length = result.received;
  resume.total = result.received;
  resume.validator = head.Validator();
}

// An answer refused at its head as not audio, or one without a body: the file and resume stay
// as they were.
bool Refused(const Outcome& result) {
  return result.failed() &&
         (result.kind == FailureKind::kNotAudio || result.kind == FailureKind::kEmptyAnswer);
}

}  // namespace

Outcome HttpDownloadResumable(const Text& address, const std::filesystem::path& file,
                              ResumePoint& resume) {
  return HttpDownloadResumable(RootHandle(), GetTransferPolicy(), address, file, resume);
}

Outcome HttpDownloadResumable(CurlEasy& handle, const TransferPolicy& policy, const Text& address,
                              const std::filesystem::path& file, ResumePoint& resume,
                              const DownloadProgress& progress) {
  Text missing = MissingArgument(address, file);
  if (!missing.empty()) return Outcome::Failure(FailureKind::kOther, std::move(missing));
  FileDescriptor fd(OpenFile(file, O_WRONLY));
  if (!fd) {
    return Outcome::Failure(FailureKind::kFileSystem, FileErrorReason(errno, "cannot create file"));
  }
  // Bytes in place are worth asking the rest of only when the answer can be told to be the same
  // version: by a validator, or at least by the whole length.
  if (resume.validator.empty() && resume.total < 0) resume = ResumePoint();
  const std::int64_t before = resume.length;
  ResumableSink sink(fd.get(), resume, progress);
  AnswerHead head;
  Outcome result = RunGet(handle, address, sink, policy.fileLimit, policy, Expected::kAudio,
                          RangeHeaders(resume), &head);
  // An answer refused at its head leaves the file as it was; one without a body (an empty file)
  // is placed now.
  const bool placed = Refused(result) || sink.Place(head);
  // A write the file system refused says why (a full disk, say) instead of "cannot write file".
  if (result.failed() && result.kind == FailureKind::kFileSystem && sink.error() != 0) {
    result.reason = FileErrorReason(sink.error(), result.reason);
  }
  if (!fd.Close() && result.done()) {
    result.Fail(FailureKind::kFileSystem, FileErrorReason(errno, "cannot write file"));
  }
  if (sink.placement() == Placement::kRangeMismatch || (!placed && result.done())) {
    // Not the rest of the version in place: the next try starts over.
    resume = ResumePoint();
    std::error_code ignored;
    std::filesystem::resize_file(file, 0, ignored);
    result.Fail(FailureKind::kCutShort, "range answer does not continue the file");
    return result;
  }
  if (sink.placement() == Placement::kFromStart && head.Coded()) {
    AdvanceCoded(head, resume, result);
  } else if (sink.placement() == Placement::kAppend || sink.placement() == Placement::kFromStart) {
    Advance(sink.placement(), before, sink, resume, result);
  }
  return result;
}

}  // namespace quellora
