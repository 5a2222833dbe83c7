#include "partial_record.h"

#include <system_error>
#include <utility>

namespace quellora {

PartialRecord::PartialRecord(DownloadArchive& archive, PartialDownload row, PendingFile& file)
    : archive_(archive), row_(std::move(row)), file_(file) {}

void PartialRecord::Recorded(const std::string& validator, std::int64_t length) {
  known_ = true;
  failed_ = false;
  validator_ = validator;
  length_ = length;
  at_ = std::chrono::steady_clock::now();
}

void PartialRecord::Observe(const ResumePoint& resume, std::int64_t bytes, std::int64_t total) {
  const bool anew = !known_ || resume.validator != validator_ || bytes < length_;
  // An archive that refused a row is asked again only after a pause, not at every step.
  if (failed_ && std::chrono::steady_clock::now() - at_ < kRecordInterval) return;
  if (!anew) {
    if (bytes <= length_ || (total >= 0 && bytes >= total)) return;
    const bool due =
        bytes - length_ >= kRecordStep || std::chrono::steady_clock::now() - at_ >= kRecordInterval;
    // Counted only once on disk, so a power failure cannot leave a row that counts lost bytes.
    if (!due || !file_.Sync()) return;
  }
  Write(resume.validator, bytes);
}

bool PartialRecord::KeepFor(const ResumePoint& resume) {
  std::error_code error;
  if (resume.length <= 0 || resume.validator.empty()) {
    Forget();
    return false;
  }
  // The row's length is the file's length: bytes past what the download counted go.
  const std::uintmax_t length = static_cast<std::uintmax_t>(resume.length);
  const std::uintmax_t size = std::filesystem::file_size(file_.path(), error);
  if (!error && size > length) std::filesystem::resize_file(file_.path(), length, error);
  if (error || size < length) {
    Forget();
    return false;
  }
  PartialDownload partial = row_;
  partial.validatorKind =
      resume.validator.front() == '"' ? ValidatorKind::kEtag : ValidatorKind::kLastModified;
  partial.validator = resume.validator;
  partial.length = resume.length;
  if (archive_.RecordPartial(partial).ok()) return true;
  Forget();
  return false;
}

void PartialRecord::Forget() {
  archive_.RemovePartial(row_.origin, row_.trackId);
  Recorded(std::string(), 0);
}

void PartialRecord::Write(const std::string& validator, std::int64_t length) {
  if (validator.empty()) {
    // Nothing to resume from: no row (removed once, not at every step).
    if (!known_ || !validator_.empty()) archive_.RemovePartial(row_.origin, row_.trackId);
  } else {
    PartialDownload partial = row_;
    partial.validatorKind =
        validator.front() == '"' ? ValidatorKind::kEtag : ValidatorKind::kLastModified;
    partial.validator = validator;
    partial.length = length;
    if (!archive_.RecordPartial(partial).ok()) {
      failed_ = true;
      at_ = std::chrono::steady_clock::now();
      return;
    }
  }
  Recorded(validator, length);
}

}  // namespace quellora
