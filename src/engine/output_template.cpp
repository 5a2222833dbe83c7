/*
 * Parses a "/"-separated output template into parts, each a list of literal and field pieces, and
 * renders those parts for one track into folders and a file name below the output folder. Parse
 * checks braces, field names, widths and characters while it builds parts_. Render turns one part
 * into a single name component. Place renders every part but the last as folders and the last as
 * the name. AlbumFolder keeps only the leading folders that hold no per-track field.
 */
#include "engine/output_template.h"

#include <algorithm>
#include <array>
#include <utility>

#include "runtime/path_text.h"
#include "safe_name.h"

namespace quellora {
namespace {

// The widest zero padding a number field may ask for.
constexpr int kMaxWidth = 32;

// Rejects control bytes (below 0x20, and DEL) and the fixed set of characters above. "/" is not in
// the set because Parse splits parts on it before this is asked.
bool IsForbiddenInTemplate(unsigned char c) {
  constexpr std::string_view kForbidden = "\\:*?\"<>|";
  return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// True for empty text too, since find_first_not_of then finds nothing.
bool OnlyDotsAndBlanks(std::string_view text) {
  return text.find_first_not_of(". ") == std::string_view::npos;
}

// Pads on the left with zeros up to width. A width of 0 or below, or a number already as wide, is
// left alone: Padded(7, 3) gives "007" and Padded(1234, 2) gives "1234".
std::string Padded(int number, int width) {
  std::string digits = std::to_string(number);
  if (width > 0 && digits.size() < static_cast<std::size_t>(width)) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

}  // namespace

std::filesystem::path TrackPlace::File(int copy) const {
  return folder / PathFromUtf8(TrackFileName(name, copy));
}

// kDefault must parse, since the result of Parse is dereferenced without a check.
OutputTemplate::OutputTemplate() {
  std::string unused;
  *this = *Parse(kDefault, unused);
}

// inside is the text between the braces: the name runs up to the first ':' and the rest is a
// width. For example, "n:03" gives kN with width 3, and "n:0" gives width -1, which Render reads
// as the width of count. "title:2" fails because only n and count take a width.
std::optional<OutputTemplate::Piece> OutputTemplate::ParseField(std::string_view inside,
                                                                std::string& error) {
  static constexpr std::array<std::pair<std::string_view, Field>, 6> kFields = {{
      {"title", Field::kTitle},
      {"album", Field::kAlbum},
      {"id", Field::kId},
      {"publisher", Field::kPublisher},
      {"n", Field::kN},
      {"count", Field::kCount},
  }};
  const std::string shown = "{" + std::string(inside) + "}";
  const std::string_view name = inside.substr(0, inside.find(':'));
  Piece piece;
  for (const auto& [known, field] : kFields) {
    if (name == known) piece.field = field;
  }
  if (piece.field == Field::kNone) {
    error = "unknown field " + shown +
            " in the template (known: {title} {album} {id} {publisher} {n} {count})";
    return std::nullopt;
  }
  // With no ':' the whole text is the name, and the piece keeps the Piece's default width.
  if (name.size() == inside.size()) return piece;
  const std::string_view width = inside.substr(name.size() + 1);
  if (piece.field != Field::kN && piece.field != Field::kCount) {
    error = "a width is for {n} and {count} only, not " + shown;
    return std::nullopt;
  }
  // At most three digits, so stoi cannot overflow. The empty width from "n:" is refused.
  if (width.empty() || width.size() > 3 ||
      width.find_first_not_of("0123456789") != std::string_view::npos) {
    error = "the width of " + shown + " is not a number such as 03";
    return std::nullopt;
  }
  const int value = std::stoi(std::string(width));
  if (value > kMaxWidth) {
    error = "the width of " + shown + " is over " + std::to_string(kMaxWidth);
    return std::nullopt;
  }
  piece.width = value == 0 ? -1 : value;
  return piece;
}

// An empty part comes from "a//b" or a trailing "/". A part that is one literal of only dots and
// blanks, such as "." or ". ", is refused, and ".." gets its own message.
std::optional<std::string> OutputTemplate::CheckPart(const Part& part) {
  if (part.empty()) return "the template has an empty part (\"//\" or a \"/\" at its end)";
  if (part.size() == 1 && part[0].field == Field::kNone && OnlyDotsAndBlanks(part[0].literal)) {
    if (part[0].literal == "..") return "\"..\" in the template would leave the output folder";
    return "the part \"" + part[0].literal + "\" of the template is only dots and blanks";
  }
  return std::nullopt;
}

std::optional<OutputTemplate> OutputTemplate::Parse(std::string_view text, std::string& error) {
  const auto fail = [&error](std::string message) {
    error = std::move(message);
    return std::nullopt;
  };
  if (text.empty()) return fail("the template is empty");
  if (text.front() == '/') {
    return fail("the template is an absolute path; it names a place below the output folder");
  }
  OutputTemplate result{Unparsed{}};
  result.text_ = std::string(text);
  Part part;
  // i runs one past the end, so the last part is closed and checked as if a "/" followed it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/') {
      if (auto wrong = CheckPart(part)) return fail(*wrong);
      result.parts_.push_back(std::move(part));
      part.clear();
      continue;
    }
    const char c = text[i];
    if (c == '}') return fail("unbalanced brace: a \"}\" without \"{\" in the template");
    if (c == '{') {
      // The next brace after "{" must be "}", so "{{" and an unclosed "{" both fail. For "{n:02}
      // x", i=0 gives end=5 and the field text "n:02".
      const std::size_t end = text.find_first_of("{}", i + 1);
      if (end == std::string_view::npos || text[end] == '{') {
        return fail("unbalanced brace: a \"{\" without \"}\" in the template");
      }
      std::optional<Piece> piece = ParseField(text.substr(i + 1, end - i - 1), error);
      if (!piece) return std::nullopt;
      part.push_back(std::move(*piece));
      // The loop's ++i then steps past the "}".
      i = end;
      continue;
    }
    if (IsForbiddenInTemplate(static_cast<unsigned char>(c))) {
      return fail(c < 0x20 || c == 0x7F
                      ? std::string("the template holds a control character")
                      : std::string("a file name cannot hold \"") + c + "\" (in the template)");
    }
    // A literal piece is started only when the part is empty or ends in a field, so neighbouring
    // characters share one piece.
    if (part.empty() || part.back().field != Field::kNone) part.push_back({});
    part.back().literal += c;
  }
  return result;
}

std::string OutputTemplate::Render(const Part& part, const TrackFields& fields) {
  std::string rendered;
  for (const Piece& piece : part) {
    switch (piece.field) {
      case Field::kNone:
        rendered += piece.literal;
        break;
      case Field::kTitle:
        rendered += SafeName(fields.title, fields.id);
        break;
      case Field::kAlbum:
        rendered += SafeName(fields.album);
        break;
      case Field::kId:
        rendered += SafeName(fields.id);
        break;
      case Field::kPublisher:
        rendered += SafeName(fields.publisher);
        break;
      case Field::kN:
      case Field::kCount: {
        // A width of -1 means as many digits as count, with a negative count taken as 0. With
        // count 120 and n 7 this gives "007"; with count 9 it gives "7".
        const int width = piece.width < 0
                              ? static_cast<int>(std::to_string(std::max(fields.count, 0)).size())
                              : piece.width;
        rendered += Padded(piece.field == Field::kN ? fields.n : fields.count, width);
        break;
      }
    }
  }
  // The pieces are safe each; the whole is fitted to one component (its length, a trailing dot
  // the template's text may give it).
  return SafeName(rendered, "_");
}

// True for a {count} piece or for any piece with a negative width (the automatic width from ":0");
// both read fields.count.
bool OutputTemplate::UsesCount() const {
  return std::any_of(parts_.begin(), parts_.end(), [](const Part& part) {
    return std::any_of(part.begin(), part.end(), [](const Piece& piece) {
      return piece.field == Field::kCount || piece.width < 0;
    });
  });
}

// title, id and n differ from track to track, while album, publisher and count do not. AlbumFolder
// stops at the first part that holds one of these.
bool OutputTemplate::UsesTrackField(const Part& part) {
  for (const Piece& piece : part) {
    if (piece.field == Field::kTitle || piece.field == Field::kId || piece.field == Field::kN) {
      return true;
    }
  }
  return false;
}

TrackPlace OutputTemplate::Place(const std::filesystem::path& outputFolder,
                                 const TrackFields& fields) const {
  TrackPlace place;
  place.folder = outputFolder;
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i)
    place.folder /= PathFromUtf8(Render(parts_[i], fields));
  // Parse always leaves at least one part, because the text is not empty, so back() exists.
  place.name = Render(parts_.back(), fields);
  return place;
}

std::filesystem::path OutputTemplate::AlbumFolder(const std::filesystem::path& outputFolder,
                                                  const TrackFields& fields) const {
  std::filesystem::path folder = outputFolder;
  // The last part, the file name, is never included. For "{album}/{n} {title}" the result is
  // outputFolder/album, and for "{album}/{title}/x" it is the same.
  for (std::size_t i = 0; i + 1 < parts_.size() && !UsesTrackField(parts_[i]); ++i) {
    folder /= PathFromUtf8(Render(parts_[i], fields));
  }
  return folder;
}

}  // namespace quellora
