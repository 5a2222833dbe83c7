#include "engine/track_names.h"

#include "safe_name.h"

namespace quellora {

std::filesystem::path TrackNames::Assign(const std::filesystem::path& folder,
                                         const std::string& utf8Title,
                                         const std::string& utf8Id) const {
  for (int copy = 1;; ++copy) {
    std::filesystem::path file = folder / SafeTrackFileName(utf8Title, utf8Id, copy);
    if (saved_.count(file.string()) == 0) return file;
  }
}

void TrackNames::Saved(const std::filesystem::path& file) {
  saved_.insert(file.string());
}

}  // namespace quellora
