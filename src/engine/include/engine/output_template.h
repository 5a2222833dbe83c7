// Where each track is saved below the output folder (--output-template): a template such as
// "{album}/{n:0} {title}", "/" separating folders, the extension ".MP3" added to the last part.
//
// Fields: {title} {album} {id} {publisher} {n} (the track's position in the album, from 1)
// {count} (the album's number of tracks). A number field may carry a width that pads it with
// zeros: {n:03} is 3 digits at least, {n:0} as many as {count} has. Each field's value is made a
// safe name on its own (engine safe names), so a "/" or ".." in a title never makes or leaves a
// folder; the template's own text is checked once, when it is parsed.
//
// The default template, "{album}/{title}", gives exactly the names of a run without the option.
// Values are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellora {

/// What a track's place is made of, as UTF-8 (the id stands in for an empty title).
struct TrackFields {
  std::string title;
  std::string album;
  std::string id;
  std::string publisher;
  /// Position in the album's collected track list, from 1.
  int n = 0;
  /// The number of tracks in the album.
  int count = 0;
};

/// Where a track goes before " (n)" numbering: its folder (absolute) and its name, a safe
/// component without the copy number and the extension.
struct TrackPlace {
  std::filesystem::path folder;
  std::string name;

  /// folder / name + " (copy)" (from copy 2) + ".MP3", at most 255 bytes for the file name.
  std::filesystem::path File(int copy = 1) const;
};

class OutputTemplate {
 public:
  /// The text of the default template.
  static constexpr std::string_view kDefault = "{album}/{title}";

  /// The default template.
  OutputTemplate();

  /// Parses a template (UTF-8). std::nullopt, with a one-line message in error, for an empty
  /// template, an unknown field, a width on a text field, an unbalanced or nested brace, an
  /// absolute path, an empty part (as in "a//b" or a trailing "/"), a part that is ".", ".." or
  /// only dots and blanks, or a character a file name cannot hold (\ : * ? " < > | and control
  /// characters) outside a field.
  static std::optional<OutputTemplate> Parse(std::string_view text, std::string& error);

  /// The place of a track with these fields below outputFolder.
  TrackPlace Place(const std::filesystem::path& outputFolder, const TrackFields& fields) const;

  /// The album's folder below outputFolder: the leading folders of the template that use no
  /// field of a single track ({title}, {id}, {n}); outputFolder itself when there are none.
  std::filesystem::path AlbumFolder(const std::filesystem::path& outputFolder,
                                    const TrackFields& fields) const;

  /// Whether a place depends on the album's number of tracks: {count}, or a width taken from it.
  bool UsesCount() const;

  const std::string& text() const noexcept { return text_; }

 private:
  enum class Field { kNone, kTitle, kAlbum, kId, kPublisher, kN, kCount };
  /// Literal text (field kNone), or a field with its width: 0 none, -1 that of {count}.
  struct Piece {
    Field field = Field::kNone;
    std::string literal;
    int width = 0;
  };
  using Part = std::vector<Piece>;
  /// A template without parts, for Parse to fill.
  struct Unparsed {};
  explicit OutputTemplate(Unparsed) {}

  static std::optional<Piece> ParseField(std::string_view inside, std::string& error);
  /// Why a part cannot be a folder or file name; std::nullopt when it can.
  static std::optional<std::string> CheckPart(const Part& part);
  static std::string Render(const Part& part, const TrackFields& fields);
  static bool UsesTrackField(const Part& part);

  std::string text_;
  /// The folder parts, then the file name part.
  std::vector<Part> parts_;
};

}  // namespace quellora
