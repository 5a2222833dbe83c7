/*
 * Checks how OutputTemplate turns a template text and a track's fields into a path below the
 * output folder. Parse either gives a template or fills an error message. Place, then File with a
 * copy number, gives the file path with ".MP3" added. Copy 1 adds no suffix, and later copies add
 * " (n)". Each field value is made into a single safe name, and AlbumFolder gives the leading
 * folders only. A table of bad texts checks that each one is refused with the reason it gives.
 */
#include "engine/output_template.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/safe_name.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;

const fs::path kOut = "/out";

// With count 120 (three digits) and n 7, the width-0 field {n:0} pads to "007".
TrackFields Fields() {
  TrackFields fields;
  fields.title = "Intro";
  fields.album = "三国";
  fields.id = "1001";
  fields.publisher = "Studio";
  fields.n = 7;
  fields.count = 120;
  return fields;
}

// On a parse failure the bad text and error are reported, and an empty path is returned so the
// comparison fails instead of dereferencing nothing.
fs::path PlaceOf(const std::string& text, const TrackFields& fields, int copy = 1) {
  std::string error;
  const auto parsed = OutputTemplate::Parse(text, error);
  EXPECT_TRUE(parsed) << text << ": " << error;
  if (!parsed) return {};
  return parsed->Place(kOut, fields).File(copy).lexically_relative(kOut);
}

struct PlaceCase {
  std::string text;
  std::string expected;
};

class TemplatePlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(TemplatePlaces, GiveThePathBelowTheOutputFolder) {
  EXPECT_EQ(PlaceOf(GetParam().text, Fields()).string(), GetParam().expected);
}

// Widths traced with n 7: {n:03} gives "007", {n:05} gives "00007", and {n:1} and {n} give "7".
// The template's own text, such as "CD 1", "a.b" or the brackets, is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplatePlaces,
    ::testing::Values(PlaceCase{"{album}/{title}", "三国/Intro.MP3"},
                      PlaceCase{"{title}", "Intro.MP3"},
                      PlaceCase{"{album}/{n:0} {title}", "三国/007 Intro.MP3"},
                      PlaceCase{"{n:03}-{n:1}-{n}", "007-7-7.MP3"},
                      PlaceCase{"{n:05} of {count:0}", "00007 of 120.MP3"},
                      PlaceCase{"{publisher}/{album}/{id} {title}", "Studio/三国/1001 Intro.MP3"},
                      PlaceCase{"CD 1/{album} - {count}/x", "CD 1/三国 - 120/x.MP3"},
                      // A trailing dot of the template's own text is made safe like a title's.
                      PlaceCase{"{title}.", "Intro_.MP3"},
                      PlaceCase{"a.b/{title}", "a.b/Intro.MP3"},
                      PlaceCase{"[{n}] ({album})", "[7] (三国).MP3"}));

// Each value stays inside its own path part: every slash, backslash and control byte becomes "_",
// an album of ".." or an id of "/" becomes "_", and the title's slashes keep "../../etc/passwd" as
// one name.
TEST(TemplatePlaces, HostileValuesStayInsideOneName) {
  TrackFields fields = Fields();
  fields.title = "../../etc/passwd";
  fields.album = "..";
  fields.publisher = "a/b\\c\x01\x1b[2J";
  fields.id = "/";
  EXPECT_EQ(PlaceOf("{publisher}/{album}/{id} {title}", fields).string(),
            "a_b_c__[2J/_/_ .._.._etc_passwd.MP3");
  fields.title = "";
  EXPECT_EQ(PlaceOf("{title}", fields).string(), "_.MP3");
  // With an empty title the name falls back to the id, so id "42" gives "42.MP3".
  fields.id = "42";
  EXPECT_EQ(PlaceOf("{album}/{title}", fields).string(), "_/42.MP3");
}

// The default template must match SafeName of the album plus SafeTrackFileName for every title
// here and copies 1, 2 and 10. The titles cover empty, separators, "con", a direction control, 120
// three-byte characters and an over-long dotted name.
TEST(TemplatePlaces, TheDefaultIsTheNameWithoutATemplate) {
  const OutputTemplate standard;
  EXPECT_EQ(standard.text(), OutputTemplate::kDefault);
  std::string long_title;
  for (int i = 0; i < 120; ++i) long_title += "曲";
  for (const std::string& title :
       {std::string("Intro"), std::string(""), std::string("a/b:c."), std::string("con"),
        std::string("x\u202e.exe"), long_title, std::string(300, 'a') + ". b"}) {
    TrackFields fields = Fields();
    fields.title = title;
    fields.album = "Al/bum.";
    for (int copy : {1, 2, 10}) {
      EXPECT_EQ(standard.Place(kOut, fields).File(copy),
                kOut / SafeName(fields.album) / SafeTrackFileName(title, fields.id, copy))
          << title << " " << copy;
    }
  }
}

// Traced: "007 " plus 400 x's plus " 1001" is too long, so the end of the template's text, the id
// included, is cut. The name then ends "x (12).MP3" and is exactly kMaxNameBytes long.
TEST(TemplatePlaces, ALongNameIsShortenedToLeaveRoomForTheNumberAndExtension) {
  TrackFields fields = Fields();
  fields.title = std::string(400, 'x');
  const fs::path file = PlaceOf("{n:0} {title} {id}", fields, 12);
  EXPECT_EQ(file.string().size(), kMaxNameBytes);
  EXPECT_TRUE(file.string().starts_with("007 xxx"));
  EXPECT_TRUE(file.string().ends_with("x (12).MP3"));
}

// The album folder stops at the first part holding {n}, {title} or {id}, so "{id}/..." gives "."
// while {album}, {publisher} and {count} may appear in it. Parse is dereferenced unchecked because
// every text here is valid.
TEST(TemplatePlaces, TheAlbumFolderIsTheLeadingFoldersWithoutATrackField) {
  const auto folderOf = [](const std::string& text) {
    std::string error;
    return OutputTemplate::Parse(text, error)->AlbumFolder(kOut, Fields()).lexically_relative(kOut);
  };
  EXPECT_EQ(folderOf("{album}/{title}"), fs::path("三国"));
  EXPECT_EQ(folderOf("{publisher}/{album} ({count})/{n:0} {title}"), fs::path("Studio/三国 (120)"));
  EXPECT_EQ(folderOf("{album}/{n:03}/{title}"), fs::path("三国"));
  EXPECT_EQ(folderOf("{title}"), fs::path("."));
  EXPECT_EQ(folderOf("{id}/{album}/{title}"), fs::path("."));
}

struct ErrorCase {
  std::string text;
  std::string message;
};

class TemplateErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TemplateErrors, AreRefusedWithTheirReason) {
  std::string error;
  EXPECT_FALSE(OutputTemplate::Parse(GetParam().text, error)) << GetParam().text;
  // Only a substring of the error is required, so wording around it may change.
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Field names are case- and space-exact, and braces must pair without nesting. Absolute parts,
// "..", parts of dots only and empty parts are refused. A width is only for {n}, must be plain
// digits no over 32; "{n:0003}" is refused while "{n:03}" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateErrors,
    ::testing::Values(
        ErrorCase{"", "empty"}, ErrorCase{"{artist}", "unknown field {artist}"},
        ErrorCase{"{Title}", "unknown field"}, ErrorCase{"{ title}", "unknown field"},
        ErrorCase{"{}", "unknown field {}"}, ErrorCase{"{title", "unbalanced brace"},
        ErrorCase{"title}", "unbalanced brace"}, ErrorCase{"{ti{tle}}", "unbalanced brace"},
        ErrorCase{"{album}/{", "unbalanced brace"}, ErrorCase{"/music/{title}", "absolute"},
        ErrorCase{"../{title}", "leave the output folder"},
        ErrorCase{"{album}/../{title}", "leave the output folder"},
        ErrorCase{"{album}/..", "leave the output folder"}, ErrorCase{"./{title}", "only dots"},
        ErrorCase{"{album}/ . /{title}", "only dots"}, ErrorCase{"{album}//{title}", "empty part"},
        ErrorCase{"{album}/", "empty part"}, ErrorCase{"{title:03}", "width is for {n}"},
        ErrorCase{"{n:}", "not a number"}, ErrorCase{"{n:x}", "not a number"},
        ErrorCase{"{n:-3}", "not a number"}, ErrorCase{"{n:33}", "over 32"},
        ErrorCase{"{n:0003}", "not a number"}, ErrorCase{"a:b/{title}", "cannot hold \":\""},
        ErrorCase{"{album}\\{title}", "cannot hold \"\\\""}, ErrorCase{"{title}?", "cannot hold"},
        ErrorCase{"{title}\t", "control character"}, ErrorCase{"a\nb", "control character"}));

}  // namespace
}  // namespace quellora
