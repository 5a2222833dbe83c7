// A fixture for the dialogue's workflow steps: pages come from a table instead of the network,
// the requested addresses are recorded, and every test has a dialogue of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/dialogue.h"
#include "engine/sources.h"
#include "runtime/codepage.h"
#include "runtime/console.h"

namespace quellora {

// Pages from a routine of the test's; descriptions are never asked for by these steps.
class FakePages : public PageSource {
 public:
  std::function<Text(std::string_view)> fetch;
  PageRead Page(std::string_view address) override { return {fetch(address), Outcome::Done()}; }
  PageRead Description(std::string_view) override {
    ADD_FAILURE() << "a workflow step asked for a track description";
    return {};
  }
};

class WorkflowTest : public ::testing::Test {
 protected:
  WorkflowTest() {
    SetPageFetcher([this](std::string_view address) {
      requested.emplace_back(address);
      auto found = pages.find(std::string(address));
      return found == pages.end() ? Text() : found->second;
    });
  }

  /// The steps' pages come from fetcher from now on.
  void SetPageFetcher(std::function<Text(std::string_view)> fetcher) {
    fakePages.fetch = std::move(fetcher);
  }

  DialogueSettings Settings() {
    DialogueSettings settings;
    settings.download.origin = "http://origin.test";
    settings.sources.pages = &fakePages;
    // The steps' requests are checked in order, so pages are read one at a time (and the fake's
    // routines need no lock); pages read at once are tested in the engine and end to end.
    settings.download.jobs = 1;
    return settings;
  }

  void SearchAlbums() { dialogue.SearchAlbums(); }
  void CollectTracks() { dialogue.CollectTracks(); }

  /// A page in the program's code page, given in UTF-8.
  void Serve(const std::string& address, const std::string& utf8Page) {
    pages[address] = FromUtf8(utf8Page);
  }
  /// Runs step, returning what it wrote to the console, in UTF-8.
  template <class Step>
  std::string Output(Step step) {
    ::testing::internal::CaptureStdout();
    step();
    StandardConsole().Flush();
    return ::testing::internal::GetCapturedStdout();
  }

  /// Hears the dialogue's steps.
  class Recorder : public DownloadObserver {
   public:
    void AlbumsListed(const std::vector<AlbumListing>& albums) override {
      listed.push_back(albums);
    }
    void AlbumChosen(const ChosenAlbum& album) override { chosen.push_back(album); }
    std::vector<std::vector<AlbumListing>> listed;
    std::vector<ChosenAlbum> chosen;
  };

  FakePages fakePages;
  std::map<std::string, Text> pages;
  std::vector<std::string> requested;
  Recorder heard;
  Dialogue dialogue{Settings(), heard};
  Text& SearchAddress = dialogue.SearchAddress;
  Text& AlbumIndexAnswer = dialogue.AlbumIndexAnswer;
  TextArray& TrackIds = dialogue.TrackIds;
  Array<Text>& AlbumTable = dialogue.AlbumTable;
};

}  // namespace quellora
