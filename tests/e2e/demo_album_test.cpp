// The whole job against the bundled demo service: search, pick, download every track.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/demo_service.h"
#include "support/mp3_file.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

TEST(DemoAlbum, SavesEveryTrackOfTheChosenAlbum) {
  DemoService demo({"--audio-bytes", "4096"});
  ASSERT_TRUE(demo.Started());
  ScratchFolder out;
  const ProgramResult run = RunQuelloraDl(
      {"--origin", demo.Origin(), "--output-dir", out.path().string()}, "三国\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\r\n专辑名：三国演义评书全集"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\n专辑名：三国志白话精读"), std::string::npos);
  EXPECT_NE(run.out.find(CountsAndModePrompt(25)), std::string::npos);
  EXPECT_NE(run.out.find(ClosingLine(25, 0)), std::string::npos);
  EXPECT_EQ(run.out.find("    失败"), std::string::npos);

  // Every track is there with its own bytes as the service sends them (each file's tag names its
  // track, so two files swapped would show); the "/" and ":" of one title are made safe, the
  // characters outside GBK survive.
  httplib::Client client(demo.Origin());
  const fs::path album = out.path() / "三国演义";
  std::set<std::string> ids;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(album)) {
    ++files;
    const std::string saved = ReadWholeFile(entry.path());
    const std::string comment = ReadMp3(saved).comment;
    ASSERT_EQ(comment.rfind("track ", 0), 0u) << entry.path();
    const std::string id = comment.substr(6);
    ids.insert(id);
    const auto audio = client.Get("/audio/" + id + ".mp3");
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->body.size(), 4096u);
    EXPECT_EQ(saved, audio->body) << entry.path();
  }
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_EQ(ReadMp3File(album / "第01回 宴桃园豪杰三结义.MP3").comment, "track 10001");
  EXPECT_EQ(ReadMp3File(album / "第25回 秋风五丈原.MP3").comment, "track 10025");
  EXPECT_EQ(files, 25);
  EXPECT_TRUE(fs::exists(album / "第01回 宴桃园豪杰三结义.MP3"));
  EXPECT_TRUE(fs::exists(album / "第03回 吕布_貂蝉_ 连环计.MP3"));
  EXPECT_TRUE(fs::exists(album / "第05回 千里走单骑 🐎.MP3"));
  EXPECT_TRUE(fs::exists(album / "第25回 秋风五丈原.MP3"));
}

TEST(DemoAlbum, GbkAlbumWithoutSurprises) {
  DemoService demo({"--audio-bytes", "1000"});
  ASSERT_TRUE(demo.Started());
  ScratchFolder out;
  const ProgramResult run = RunQuelloraDl(
      {"--origin", demo.Origin(), "--output-dir", out.path().string()}, "三国\n2\n1\n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find(CountsAndModePrompt(12)), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(out.path() / "三国志" / "魏书 武帝纪.MP3"));
}

}  // namespace
}  // namespace quellora::testing
