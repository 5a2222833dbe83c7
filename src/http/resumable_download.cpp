#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "audio_download.h"
#include "http/answer_head.h"
#include "http/download.h"
#include "runtime/file_descriptor.h"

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

// Writes the final answer's body where PlaceAnswer says, once its head is complete; tells
// progress how the file grows.
class ResumableSink : public TransferSink {
 public:
  ResumableSink(int fd, const ResumePoint& resume, const DownloadProgress& progress)
      : fd_(fd), resume_(resume), before_(resume.length), progress_(progress) {}

  void HeadEnded(const AnswerHead& head, const BodyLimit&) override { head_ = &head; }

  bool Body(const char* data, std::size_t size) override {
    if (head_ == nullptr || !Place(*head_)) return false;
    // The body of an error answer is not the file: it is read and dropped.
    if (placement_ == Placement::kNotWritten) return true;
    return WriteAll(fd_, data, size);
  }

  void Progress(std::int64_t received, std::int64_t total) override {
    if (!progress_) return;
    // The body of an answer that is not the file is not its progress.
    if (placement_ == Placement::kNotWritten || placement_ == Placement::kRangeMismatch) return;
    const std::int64_t offset = placement_ == Placement::kAppend ? before_ : 0;
    progress_(offset + received, total < 0 ? -1 : offset + total);
  }

  /// Decides the placement from the final answer's head (once) and readies the file for it;
  /// false when the answer does not continue the version in place or the file cannot be readied.
  bool Place(const AnswerHead& head) {
    if (placement_ != Placement::kUndecided) return placement_ != Placement::kRangeMismatch;
    placement_ = PlaceAnswer(head, resume_);
    if (placement_ == Placement::kAppend) {
      return ::ftruncate(fd_, resume_.length) == 0 &&
             ::lseek(fd_, resume_.length, SEEK_SET) == resume_.length;
    }
    if (placement_ == Placement::kFromStart) {
      return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
    }
    return placement_ != Placement::kRangeMismatch;
  }

  Placement placement() const { return placement_; }

 private:
  int fd_;
  const ResumePoint& resume_;
  // The file's bytes in place before this answer.
  std::int64_t before_;
  const DownloadProgress& progress_;
  // The head of the answer whose body arrives; set by the transfer before any body.
  const AnswerHead* head_ = nullptr;
  Placement placement_ = Placement::kUndecided;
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

// After a placed answer: resume says what the file holds now, and a file short of its version's
// total fails the try as cut short.
void Advance(const AnswerHead& head, Placement placement, ResumePoint& resume,
             DownloadResult& result) {
  const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
  const std::int64_t start = placement == Placement::kAppend ? resume.length : 0;
  const std::string validator = head.Validator();
  resume.length = start + result.received;
  if (placement == Placement::kFromStart || !validator.empty()) resume.validator = validator;
  if (placement == Placement::kFromStart) {
    resume.total = result.contentLength;
  } else if (range && range->total >= 0) {
    resume.total = range->total;
  }
  // A 206 can be whole for itself and still leave the file short of its total.
  if (result.ok && resume.total >= 0 && resume.length != resume.total) {
    result.ok = false;
    result.whole = false;
    result.failure = "body cut short (" + std::to_string(resume.length) + " of " +
                     std::to_string(resume.total) + " bytes)";
    result.failureKind = FailureKind::kCutShort;
  }
}

// After a coded answer written from the start: resume says what the file holds when it is whole,
// and nothing otherwise, so a cut coded body is fetched again from the start, never continued
// (a range would count bytes of the coded stream, not of the decoded file).
void AdvanceCoded(const AnswerHead& head, ResumePoint& resume, const DownloadResult& result) {
  resume = ResumePoint();
  if (!result.ok) return;
  resume.length = result.received;
  resume.total = result.received;
  resume.validator = head.Validator();
}

// An answer refused at its head as not audio, or one without a body: the file and resume stay
// as they were.
bool Refused(const DownloadResult& result) {
  return !result.ok && (result.failureKind == FailureKind::kNotAudio ||
                        result.failureKind == FailureKind::kEmptyAnswer);
}

void FailFile(DownloadResult& result, Text reason, FailureKind kind) {
  result.ok = false;
  result.failure = std::move(reason);
  result.failureKind = kind;
}

}  // namespace

DownloadResult HttpDownloadResumable(const Text& address, const std::filesystem::path& file,
                                     ResumePoint& resume) {
  return HttpDownloadResumable(RootHandle(), GetTransferPolicy(), address, file, resume);
}

DownloadResult HttpDownloadResumable(CurlEasy& handle, const TransferPolicy& policy,
                                     const Text& address, const std::filesystem::path& file,
                                     ResumePoint& resume, const DownloadProgress& progress) {
  DownloadResult result;
  result.failure = MissingArgument(address, file);
  if (!result.failure.empty()) return result;
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) {
    FailFile(result, "cannot create file", FailureKind::kFileSystem);
    return result;
  }
  // Bytes in place are worth asking the rest of only when the answer can be told to be the same
  // version: by a validator, or at least by the whole length.
  if (resume.validator.empty() && resume.total < 0) resume = ResumePoint();
  ResumableSink sink(fd.get(), resume, progress);
  AnswerHead head;
  result = RunGet(handle, address, sink, policy.fileLimit, policy, Expected::kAudio,
                  RangeHeaders(resume), &head);
  // An answer whose body never came (a failed transfer) is placed now.
  const bool placed = Refused(result) || sink.Place(head);
  if (!fd.Close() && result.ok) FailFile(result, "cannot write file", FailureKind::kFileSystem);
  if (sink.placement() == Placement::kRangeMismatch || (!placed && result.ok)) {
    // Not the rest of the version in place: the next try starts over.
    resume = ResumePoint();
    std::error_code ignored;
    std::filesystem::resize_file(file, 0, ignored);
    FailFile(result, "range answer does not continue the file", FailureKind::kCutShort);
    return result;
  }
  if (sink.placement() == Placement::kFromStart && head.Coded()) {
    AdvanceCoded(head, resume, result);
  } else if (sink.placement() == Placement::kAppend || sink.placement() == Placement::kFromStart) {
    Advance(head, sink.placement(), resume, result);
  }
  return result;
}

}  // namespace quellora
