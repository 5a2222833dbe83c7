#include "archive/download_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/sqlite_handle.h"
#include "support/gb_text.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::Gb;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

constexpr const char* kOrigin = "http://127.0.0.1:8730";

// A failed open is reported as a test failure, but the value Open left behind is still returned,
// which is null on failure as the foreign-file table expects, so callers assert before
// dereferencing it.
std::unique_ptr<DownloadArchive> OpenOrFail(const fs::path& file) {
  auto opened = DownloadArchive::Open(file);
  EXPECT_TRUE(opened.ok()) << opened.error;
  return std::move(opened.value);
}

// Runs SQL on the file with a connection of the test's own; the first column of the first row.
std::string QueryText(const fs::path& file, const char* sql) {
  SqliteConnection db;
  // Errors come back as text instead of failing here, so a broken query shows up in the EXPECT_EQ
  // that compares its result. The file is opened without SQLITE_OPEN_CREATE, so a query never
  // brings a missing archive into being.
  if (auto error = db.Open(file, SQLITE_OPEN_READWRITE)) return "open failed: " + *error;
  SqliteStatement statement(db, sql);
  // A statement that yields no row also counts as a failure, so an empty result never matches an
  // expected value.
  if (!statement.ok() || statement.Step() != SQLITE_ROW) return "query failed: " + db.LastError();
  return statement.Text(0);
}

void ExecuteOrFail(const fs::path& file, const char* sql) {
  SqliteConnection db;
  // CREATE lets the foreign-file cases build a database from nothing. The ASSERT returns only from
  // this helper, and the caller carries on.
  ASSERT_FALSE(db.Open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).has_value());
  const auto error = db.Execute(sql);
  EXPECT_FALSE(error.has_value()) << error.value_or("");
}

// A track whose file lies at album/title.MP3 under folder, with the given bytes.
SavedTrack SaveTrackFile(const fs::path& folder, const std::string& trackId,
                         const std::string& utf8Album, const std::string& utf8Title,
                         const std::string& bytes) {
  // The file is written before it is described, because DescribeSavedFile measures the real bytes
  // on disk for size, sha256 and the path relative to folder.
  fs::create_directories(folder / utf8Album);
  const fs::path file = folder / utf8Album / (utf8Title + ".MP3");
  WriteWholeFile(file, bytes);
  auto described = DescribeSavedFile(folder, file);
  EXPECT_TRUE(described.ok()) << described.error;
  SavedTrack track = described.value;
  // Only the fields DescribeSavedFile leaves open are set here. Fixed validators and time make
  // whole-row equality below cover every field.
  track.origin = kOrigin;
  track.trackId = trackId;
  track.albumTitle = Gb(utf8Album);
  track.title = Gb(utf8Title);
  track.etag = "\"abc-1\"";
  track.lastModified = "Tue, 01 Oct 2024 10:00:00 GMT";
  track.savedAt = 1727776800;
  return track;
}

std::set<std::string> FolderEntries(const fs::path& folder) {
  std::set<std::string> names;
  // The listing is not recursive, which is enough to see whether a refused open left any new file
  // beside the archive, such as SQLite's side files.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(DownloadArchive, MissingFileIsCreatedWithTheVersionedSchemaInWalMode) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  ASSERT_NE(OpenOrFail(file), nullptr);
  // A fresh connection still reports wal, because SQLite keeps WAL mode in the database file
  // itself and not per connection.
  EXPECT_EQ(QueryText(file, "PRAGMA application_id"), std::to_string(kArchiveApplicationId));
  EXPECT_EQ(QueryText(file, "PRAGMA user_version"), std::to_string(kArchiveSchemaVersion));
  EXPECT_EQ(QueryText(file, "PRAGMA journal_mode"), "wal");
  // The names are concatenated in order, so this matches exactly when these two tables exist and
  // no others do.
  EXPECT_EQ(QueryText(file,
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema "
                      "WHERE type = 'table' ORDER BY name)"),
            "partial_downloads,saved_tracks");
  // Reopening an archive is no creation: it keeps its rows.
  auto archive = OpenOrFail(file);
  ASSERT_TRUE(archive->RecordSaved(SaveTrackFile(scratch.path(), "1", "A", "T", "x")).ok());
  // Closing the first handle makes the next Open take the path for an existing file, and the row
  // must survive it.
  archive.reset();
  archive = OpenOrFail(file);
  EXPECT_TRUE(archive->FindSaved(kOrigin, "1", scratch.path()).value.has_value());
}

TEST(DownloadArchive, EmptyFileIsMadeANewArchive) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  // A zero-length file is made a new archive, unlike the non-empty foreign files refused further
  // down.
  WriteWholeFile(file, "");
  ASSERT_NE(OpenOrFail(file), nullptr);
  EXPECT_EQ(QueryText(file, "PRAGMA application_id"), std::to_string(kArchiveApplicationId));
}

TEST(DownloadArchive, RecordedTrackIsFoundWithItsTitlesInTheProgramCodePage) {
  ScratchFolder scratch;
  auto archive = OpenOrFail(scratch.path() / "archive.sqlite");
  // "audio bytes" is 11 bytes long, which is the size the raw query below expects. A character
  // outside the Basic Multilingual Plane and the spaces test the text conversion in both
  // directions.
  const SavedTrack track = SaveTrackFile(scratch.path(), "901", "专辑 😀", "曲 一", "audio bytes");
  ASSERT_TRUE(archive->RecordSaved(track).ok());

  const auto found = archive->FindSaved(kOrigin, "901", scratch.path());
  ASSERT_TRUE(found.ok()) << found.error;
  ASSERT_TRUE(found.value.has_value());
  // Comparing whole structs shows that every field round-trips, not only the titles checked next.
  EXPECT_EQ(*found.value, track);
  EXPECT_EQ(found.value->title, Gb("曲 一"));
  EXPECT_EQ(found.value->relativePath, fs::path("专辑 😀") / "曲 一.MP3");
  // The database itself holds UTF-8, readable by any SQLite tool.
  EXPECT_EQ(QueryText(scratch.path() / "archive.sqlite",
                      "SELECT album_title || '/' || title || '/' || relative_path || '/' || size "
                      "FROM saved_tracks"),
            "专辑 😀/曲 一/专辑 😀/曲 一.MP3/11");
}

TEST(DownloadArchive, RecordingAgainReplacesTheRow) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  auto archive = OpenOrFail(file);
  ASSERT_TRUE(archive->RecordSaved(SaveTrackFile(scratch.path(), "7", "A", "old", "12345")).ok());
  // Same origin and id "7" again, now with the file B/new.MP3 of 7 bytes. The older file stays on
  // disk, but the single remaining row must describe the newer one.
  SavedTrack newer = SaveTrackFile(scratch.path(), "7", "B", "new", "1234567");
  newer.etag = "\"v2\"";
  ASSERT_TRUE(archive->RecordSaved(newer).ok());
  EXPECT_EQ(QueryText(file, "SELECT count(*) FROM saved_tracks"), "1");
  const auto found = archive->FindSaved(kOrigin, "7", scratch.path());
  ASSERT_TRUE(found.value.has_value());
  EXPECT_EQ(*found.value, newer);
}

struct NotSavedCase {
  const char* name;
  // Changes the world after track "5" of kOrigin was saved as A/T.MP3 and recorded.
  std::function<void(const fs::path& folder)> change;
  const char* origin;
  const char* trackId;
};

// GoogleTest prints a parameter through PrintTo, so failures show the case name instead of the
// bytes of a std::function.
void PrintTo(const NotSavedCase& c, std::ostream* os) {
  *os << c.name;
}

class NotSavedTable : public ::testing::TestWithParam<NotSavedCase> {};

TEST_P(NotSavedTable, TrackCountsAsSavedOnlyWhenItsFileIsInPlaceWithItsSize) {
  const NotSavedCase& c = GetParam();
  ScratchFolder scratch;
  const fs::path output = scratch.path() / "out";
  auto archive = OpenOrFail(scratch.path() / "archive.sqlite");
  // The saved file holds ten bytes, "0123456789", so the shorter case writes 9 and the longer case
  // writes 11.
  ASSERT_TRUE(archive->RecordSaved(SaveTrackFile(output, "5", "A", "T", "0123456789")).ok());
  c.change(output);
  // In every case the lookup itself succeeds and finds no track, so a missing or changed file is
  // no error.
  const auto found = archive->FindSaved(c.origin, c.trackId, output);
  EXPECT_TRUE(found.ok()) << found.error;
  EXPECT_FALSE(found.value.has_value()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotSavedTable,
    ::testing::Values(
        NotSavedCase{"file removed", [](const fs::path& f) { fs::remove(f / "A" / "T.MP3"); },
                     kOrigin, "5"},
        NotSavedCase{"file shorter",
                     [](const fs::path& f) { WriteWholeFile(f / "A" / "T.MP3", "012345678"); },
                     kOrigin, "5"},
        NotSavedCase{"file longer",
                     [](const fs::path& f) { WriteWholeFile(f / "A" / "T.MP3", "0123456789+"); },
                     kOrigin, "5"},
        NotSavedCase{"folder in its place",
                     [](const fs::path& f) {
                       // The path still exists but is now a directory, so the archive must check
                       // what kind of entry it is, not only whether it exists.
                       fs::remove(f / "A" / "T.MP3");
                       fs::create_directory(f / "A" / "T.MP3");
                     },
                     kOrigin, "5"},
        NotSavedCase{"another output folder",
                     [](const fs::path& f) { fs::rename(f / "A", f / "B"); }, kOrigin, "5"},
        NotSavedCase{"unknown track id", [](const fs::path&) {}, kOrigin, "6"},
        NotSavedCase{"another origin", [](const fs::path&) {}, "http://127.0.0.1:9999", "5"}));

TEST(DownloadArchive, PathOutsideTheOutputFolderIsNeverRecorded) {
  ScratchFolder scratch;
  auto archive = OpenOrFail(scratch.path() / "archive.sqlite");
  // The list covers a parent step, a parent step hidden behind a subfolder, an absolute path and
  // an empty path. Each one is refused by both record calls.
  for (const char* path : {"../T.MP3", "A/../../T.MP3", "/etc/T.MP3", ""}) {
    SavedTrack track = SaveTrackFile(scratch.path(), "1", "A", "T", "x");
    track.relativePath = path;
    EXPECT_FALSE(archive->RecordSaved(track).ok()) << path;
    const PartialDownload partial{
        kOrigin, "1", path, "http://127.0.0.1:1/a.mp3", ValidatorKind::kNone, "", -1};
    EXPECT_FALSE(archive->RecordPartial(partial).ok()) << path;
  }
  EXPECT_EQ(QueryText(scratch.path() / "archive.sqlite", "SELECT count(*) FROM saved_tracks"), "0");
  // A file that lies outside the folder it is described against cannot be described at all.
  EXPECT_FALSE(DescribeSavedFile(scratch.path() / "out", scratch.path() / "T.MP3").ok());
}

TEST(DownloadArchive, PartialDownloadsAreRecordedFoundReplacedAndRemoved) {
  ScratchFolder scratch;
  auto archive = OpenOrFail(scratch.path() / "archive.sqlite");
  // The two rows differ in validator kind and in length. byDate uses -1 for its length, and both
  // must read back unchanged.
  const PartialDownload byEtag{kOrigin,
                               "11",
                               fs::path("专辑") / ".quellora-pending-1",
                               Gb("http://127.0.0.1:8730/audio/曲.mp3"),
                               ValidatorKind::kEtag,
                               "\"e1\"",
                               4096};
  PartialDownload byDate = byEtag;
  byDate.trackId = "12";
  byDate.validatorKind = ValidatorKind::kLastModified;
  byDate.validator = "Tue, 01 Oct 2024 10:00:00 GMT";
  byDate.length = -1;
  ASSERT_TRUE(archive->RecordPartial(byEtag).ok());
  ASSERT_TRUE(archive->RecordPartial(byDate).ok());
  EXPECT_EQ(archive->FindPartial(kOrigin, "11").value, byEtag);
  EXPECT_EQ(archive->FindPartial(kOrigin, "12").value, byDate);
  EXPECT_EQ(archive->FindPartial(kOrigin, "13").value, std::nullopt);

  // Recording the same origin and id again replaces the validator and length of that row, and does
  // not add a second row.
  PartialDownload restarted = byEtag;
  restarted.validatorKind = ValidatorKind::kNone;
  restarted.validator.clear();
  restarted.length = 10;
  ASSERT_TRUE(archive->RecordPartial(restarted).ok());
  EXPECT_EQ(archive->FindPartial(kOrigin, "11").value, restarted);

  ASSERT_TRUE(archive->RemovePartial(kOrigin, "11").ok());
  // Removing a row that is already gone still succeeds, so a repeated removal is harmless.
  EXPECT_TRUE(archive->RemovePartial(kOrigin, "11").ok());
  EXPECT_EQ(archive->FindPartial(kOrigin, "11").value, std::nullopt);
  EXPECT_EQ(archive->FindPartial(kOrigin, "12").value, byDate);
  // Partial rows are no saved tracks.
  EXPECT_EQ(archive->FindSaved(kOrigin, "12", scratch.path()).value, std::nullopt);
}

TEST(DownloadArchive, TellsWhetherAPartialFileIsAnyTracksOwn) {
  ScratchFolder scratch;
  auto archive = OpenOrFail(scratch.path() / "archive.sqlite");
  const fs::path file = fs::path("专辑") / "Same.MP3.part";
  EXPECT_FALSE(archive->PartialFileRecorded(file).value);
  ASSERT_TRUE(archive
                  ->RecordPartial({"http://elsewhere.test", "21", file, Gb("http://a.test/1.mp3"),
                                   ValidatorKind::kEtag, "\"e\"", 100})
                  .ok());
  const ArchiveResult<bool> recorded = archive->PartialFileRecorded(file);
  EXPECT_TRUE(recorded.ok()) << recorded.error;
  EXPECT_TRUE(recorded.value);
  // Another file name in the same folder is not matched, so the check is on the whole path and not
  // the folder.
  EXPECT_FALSE(archive->PartialFileRecorded(fs::path("专辑") / "Other.MP3.part").value);
  ASSERT_TRUE(archive->RemovePartial("http://elsewhere.test", "21").ok());
  EXPECT_FALSE(archive->PartialFileRecorded(file).value);
}

struct ForeignFileCase {
  const char* name;
  // Makes the file; it is then opened as an archive and must be refused and left as it was.
  std::function<void(const fs::path& file)> make;
  const char* reason;
};

void PrintTo(const ForeignFileCase& c, std::ostream* os) {
  *os << c.name;
}

class ForeignFileTable : public ::testing::TestWithParam<ForeignFileCase> {};

TEST_P(ForeignFileTable, IsRefusedWithAMessageAndLeftByteForByte) {
  const ForeignFileCase& c = GetParam();
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  c.make(file);
  const std::string before = ReadWholeFile(file);
  // A non-empty file is required, so the byte-for-byte comparison after the refused open really
  // tests something.
  ASSERT_FALSE(before.empty()) << c.name;
  const std::set<std::string> entriesBefore = FolderEntries(scratch.path());

  const auto opened = DownloadArchive::Open(file);
  EXPECT_FALSE(opened.ok()) << c.name;
  EXPECT_EQ(opened.value, nullptr);
  // The message must name both the file and the reason for the refusal.
  EXPECT_NE(opened.error.find(file.string()), std::string::npos) << opened.error;
  EXPECT_NE(opened.error.find(c.reason), std::string::npos) << c.name << ": " << opened.error;
  EXPECT_EQ(ReadWholeFile(file), before) << c.name;
  EXPECT_EQ(FolderEntries(scratch.path()), entriesBefore) << c.name;
}

// Because 131 is odd, it shares no factor with 256, so each run of 256 positions holds every byte
// value once. For example, i = 0, 1, 2 give 7, 138 and 13 (269 mod 256).
std::string ByteRun(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 256));
  return bytes;
}

// A real archive whose bytes after the 100-byte header are overwritten.
void CorruptArchive(const fs::path& file) {
  // A real archive comes first so that the 100-byte SQLite header is genuine. The replace below
  // keeps the file length the same.
  ASSERT_NE(OpenOrFail(file), nullptr);
  std::string bytes = ReadWholeFile(file);
  ASSERT_GT(bytes.size(), 100u);
  const std::string garbage = ByteRun(bytes.size() - 100);
  bytes.replace(100, garbage.size(), garbage);
  WriteWholeFile(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFileTable,
    ::testing::Values(
        ForeignFileCase{"text file",
                        [](const fs::path& f) {
                          // The text runs past 4096 bytes and does not begin with the SQLite
                          // header.
                          WriteWholeFile(f, std::string(5000, 'a') + "\nnot a database\n");
                        },
                        "not an SQLite database"},
        ForeignFileCase{"short text file", [](const fs::path& f) { WriteWholeFile(f, "hello\n"); },
                        "not an SQLite database"},
        ForeignFileCase{"random bytes", [](const fs::path& f) { WriteWholeFile(f, ByteRun(8192)); },
                        "not an SQLite database"},
        ForeignFileCase{"SQLite header then garbage",
                        [](const fs::path& f) {
                          // The count 16 keeps the NUL inside the header string, which a plain
                          // C-string constructor would cut off. The file totals 4096 bytes.
                          WriteWholeFile(f, std::string("SQLite format 3\0", 16) + ByteRun(4080));
                        },
                        "another program"},
        ForeignFileCase{"SQLite database of another program",
                        [](const fs::path& f) {
                          // A valid SQLite file that lacks the archive's application id and
                          // tables.
                          ExecuteOrFail(f, "CREATE TABLE notes (x); INSERT INTO notes VALUES (1)");
                        },
                        "another program"},
        ForeignFileCase{"WAL-mode SQLite database with another application id",
                        [](const fs::path& f) {
                          // It carries a table named like the archive's, but its application id
                          // marks it as another program's.
                          ExecuteOrFail(f,
                                        "PRAGMA journal_mode = WAL; PRAGMA application_id = 7; "
                                        "CREATE TABLE saved_tracks (x)");
                        },
                        "another program"},
        ForeignFileCase{
            "SQLite database without tables",
            [](const fs::path& f) { ExecuteOrFail(f, "CREATE TABLE t (x); DROP TABLE t"); },
            "another program"},
        ForeignFileCase{"archive with a corrupt body", CorruptArchive, "malformed"},
        ForeignFileCase{"archive of a newer schema",
                        [](const fs::path& f) {
                          // A genuine archive whose user_version another connection then raises,
                          // so Open must refuse it with "newer".
                          ASSERT_NE(OpenOrFail(f), nullptr);
                          ExecuteOrFail(f, "PRAGMA user_version = 2");
                        },
                        "newer"}));

TEST(DownloadArchive, FolderOrMissingParentIsRefused) {
  ScratchFolder scratch;
  // Passing the scratch folder itself as the path must be refused.
  const auto folder = DownloadArchive::Open(scratch.path());
  EXPECT_FALSE(folder.ok());
  EXPECT_NE(folder.error.find("not a regular file"), std::string::npos) << folder.error;
  const auto missingParent = DownloadArchive::Open(scratch.path() / "no" / "archive.sqlite");
  EXPECT_FALSE(missingParent.ok());
  // Open does not create a missing parent folder.
  EXPECT_FALSE(fs::exists(scratch.path() / "no"));
}

TEST(DescribeSavedFile, MeasuresSizeAndSha256OfTheBytes) {
  ScratchFolder scratch;
  WriteWholeFile(scratch.path() / "abc.MP3", "abc");
  WriteWholeFile(scratch.path() / "empty.MP3", "");
  const auto abc = DescribeSavedFile(scratch.path(), scratch.path() / "abc.MP3");
  ASSERT_TRUE(abc.ok()) << abc.error;
  // "abc" is three bytes, and the expected digests are fixed values.
  EXPECT_EQ(abc.value.size, 3u);
  EXPECT_EQ(abc.value.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(abc.value.relativePath, fs::path("abc.MP3"));
  const auto empty = DescribeSavedFile(scratch.path(), scratch.path() / "empty.MP3");
  EXPECT_EQ(empty.value.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Bigger than one read block.
  WriteWholeFile(scratch.path() / "big.MP3", std::string(200000, 'a'));
  EXPECT_EQ(DescribeSavedFile(scratch.path(), scratch.path() / "big.MP3").value.sha256,
            "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be");
  // A missing file gives a failed result rather than a description.
  EXPECT_FALSE(DescribeSavedFile(scratch.path(), scratch.path() / "missing.MP3").ok());
}

}  // namespace
}  // namespace quellora
