// The progress display against a model of a terminal screen: the block shows below the
// transcript's cursor wherever it stands, never wraps, and once the run ends the screen holds
// exactly the transcript. Not on a terminal it writes plain lines only.
#include "present/progress_display.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "present/text_columns.h"
#include "support/gb_text.h"

namespace quellora {
namespace {

using testing::Gb;

// The part of a VT100 screen the display and the transcript use: printable UTF-8, CR, LF, and
// ESC 7, ESC 8, ESC D, CSI n A, CSI n B, CSI K, CSI J. Lines scrolled off the top are kept.
class Screen {
 public:
  Screen(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(rows, std::vector<std::string>(columns)) {}

  void Feed(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < bytes.size();) {
      const char c = bytes[i];
      if (c == '\r') {
        column_ = 0;
        ++i;
      } else if (c == '\n') {
        LineFeed();
        ++i;
      } else if (c == '\x1b') {
        i = Escape(bytes, i);
      } else {
        std::size_t length = 1;
        while (i + length < bytes.size() && (bytes[i + length] & 0xC0) == 0x80) ++length;
        Put(std::string(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  // Every line, scrolled off or on the screen, without trailing blanks; trailing empty lines
  // dropped.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines = history_;
    for (const auto& row : cells_) lines.push_back(Joined(row));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  int wraps() const {
    std::lock_guard lock(mutex_);
    return wraps_;
  }

 private:
  static std::string Joined(const std::vector<std::string>& row) {
    std::string line;
    for (const std::string& cell : row) line += cell.empty() ? "" : cell;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
  void LineFeed() {
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    history_.push_back(Joined(cells_.front()));
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_);
  }
  void Put(const std::string& character) {
    const int width = TextColumns(character);
    if (column_ + width > columns_) {
      ++wraps_;
      column_ = 0;
      LineFeed();
    }
    auto& row = cells_[static_cast<std::size_t>(row_)];
    row[static_cast<std::size_t>(column_)] = character;
    if (width == 2) row[static_cast<std::size_t>(column_) + 1] = "";
    column_ += width;
    // A character over cells that held spaces leaves no blank cell behind it.
    for (int k = 1; k < width; ++k) row[static_cast<std::size_t>(column_ - k)] = "";
  }
  void ClearFrom(int row, int column) {
    auto& cells = cells_[static_cast<std::size_t>(row)];
    for (int c = column; c < columns_; ++c) cells[static_cast<std::size_t>(c)] = " ";
  }
  std::size_t Escape(std::string_view bytes, std::size_t i) {
    const char kind = bytes.at(i + 1);
    if (kind == '7') {
      saved_ = {row_, column_};
    } else if (kind == '8') {
      std::tie(row_, column_) = saved_;
    } else if (kind == 'D') {
      LineFeed();
    } else if (kind == '[') {
      std::size_t end = i + 2;
      int n = 0;
      bool given = false;
      while (bytes.at(end) >= '0' && bytes.at(end) <= '9') {
        n = n * 10 + (bytes[end] - '0');
        given = true;
        ++end;
      }
      if (!given) n = 1;
      switch (bytes.at(end)) {
        case 'A':
          row_ = std::max(0, row_ - std::max(n, 1));
          break;
        case 'B':
          row_ = std::min(rows_ - 1, row_ + std::max(n, 1));
          break;
        case 'K':
          ClearFrom(row_, column_);
          break;
        case 'J':
          ClearFrom(row_, column_);
          for (int r = row_ + 1; r < rows_; ++r) ClearFrom(r, 0);
          break;
        default:
          ADD_FAILURE() << "unexpected sequence " << bytes.substr(i, end + 1 - i);
      }
      return end + 1;
    } else {
      ADD_FAILURE() << "unexpected escape " << kind;
    }
    return i + 2;
  }

  mutable std::mutex mutex_;
  int columns_;
  int rows_;
  std::vector<std::vector<std::string>> cells_;
  std::vector<std::string> history_;
  int row_ = 0;
  int column_ = 0;
  std::pair<int, int> saved_{0, 0};
  int wraps_ = 0;
};

class FakeTerminal final : public ProgressTerminal {
 public:
  FakeTerminal(Screen* screen, bool terminal, int columns, int rows, std::string* plain)
      : screen_(screen), terminal_(terminal), columns_(columns), rows_(rows), plain_(plain) {}
  void Write(std::string_view bytes) override {
    if (screen_ != nullptr) screen_->Feed(bytes);
    if (plain_ != nullptr) {
      std::lock_guard lock(mutex_);
      plain_->append(bytes);
    }
  }
  bool IsTerminal() const override { return terminal_; }
  int Columns() const override { return columns_; }
  int Rows() const override { return rows_; }

 private:
  Screen* screen_;
  bool terminal_;
  int columns_;
  int rows_;
  std::mutex mutex_;
  std::string* plain_;
};

TrackEnd Saved(const char* id, const std::string& title, std::int64_t bytes) {
  TrackEnd end;
  end.kind = TrackEnd::Kind::kSaved;
  end.trackId = id;
  end.title = TrackTitle::Of(title);
  end.bytes = bytes;
  end.tries = 1;
  return end;
}

class DisplayOnScreen : public ::testing::TestWithParam<int> {};

// Rows 30: room below; rows 5: every draw scrolls the screen.
TEST_P(DisplayOnScreen, LeavesExactlyTheTranscript) {
  const int columns = 30;
  Screen screen(columns, GetParam());
  ProgressDisplay display(
      std::make_unique<FakeTerminal>(&screen, true, columns, GetParam(), nullptr));
  // The same transcript written alone on a screen of the same size.
  Screen expected(columns, GetParam());
  const auto write = [&](const std::string& utf8) {
    display.BeforeConsoleWrite();
    screen.Feed(utf8);
    expected.Feed(utf8);
    display.AfterConsoleWrite();
  };
  // The dialogue leaves its last prompt with the cursor behind it.
  screen.Feed("\r\n请选择下载方式：");
  expected.Feed("\r\n请选择下载方式：");

  const std::string wide = "第03回 吕布貂蝉连环计宴桃园豪杰三结义";
  display.RunStarted(std::vector<int>(3));
  display.TrackStarted(0, "10001", {});
  display.TrackStarted(1, "10002", {});
  display.TrackTitled(0, TrackTitle::Of(Gb(wide)));
  display.TrackProgress(0, 500, 1000);
  display.TrackProgress(1, 10, -1);
  write("");  // the first draw after a write comes at once
  const std::vector<std::string> drawn = screen.Lines();
  // Below the prompt, each line one column short of the width: the wide title cut to fit.
  EXPECT_EQ(drawn, (std::vector<std::string>{"", "请选择下载方式：", "0 of 3 done  510 B",
                                             "  第03回...   50%      1000 B",
                                             "  10002       --%        10 B"}));
  EXPECT_EQ(screen.wraps(), 0);

  write("正在下载：" + wide + "    完成\r\n");
  display.TrackEnded(0, Saved("10001", Gb(wide), 1000));
  display.TrackStarted(2, "10003", {});
  display.TrackTitled(1, TrackTitle::Of(Gb("二")));
  write("正在下载：二    完成\r\n");
  display.TrackEnded(1, Saved("10002", Gb("二"), 10));
  write("正在下载：三    完成\r\n");
  display.TrackEnded(2, Saved("10003", Gb("三"), 10));
  write("\r\n提示信息：已保存3条声音，失败0条\r\n");
  display.RunEnded({3, 0, 0});

  EXPECT_EQ(screen.Lines(), expected.Lines());
  EXPECT_EQ(screen.wraps(), expected.wraps());
}

INSTANTIATE_TEST_SUITE_P(Rows, DisplayOnScreen, ::testing::Values(30, 5));

TEST(ProgressDisplay, ShowsTracksInFlightByIdUntilTheyHaveATitle) {
  ProgressDisplay display(std::make_unique<FakeTerminal>(nullptr, true, 40, 10, nullptr));
  display.RunStarted(std::vector<int>(4));
  display.TrackStarted(1, "10002", {});
  display.TrackStarted(0, "10001", {});
  display.TrackTitled(0, TrackTitle::Of(Gb("一")));
  display.TrackProgress(1, 2048, 4096);
  display.TrackEnded(0, Saved("10001", Gb("一"), 0));
  TrackEnd failed;
  failed.kind = TrackEnd::Kind::kFailed;
  display.TrackStarted(2, "10003", {});
  display.TrackEnded(2, failed);
  EXPECT_EQ(display.Lines(39, 10),
            (std::vector<std::string>{"1 of 4 done, 1 failed  2.0 KiB",
                                      "  10002                 50%     4.0 KiB"}));
  // A short screen shows the overall line first and as many tracks as fit.
  EXPECT_EQ(display.Lines(39, 1).size(), 1u);
  display.RunEnded({1, 1, 0});
}

TEST(ProgressDisplay, WritesPlainLinesWhenNotOnATerminal) {
  std::string written;
  {
    ProgressDisplay display(std::make_unique<FakeTerminal>(nullptr, false, 0, 0, &written));
    display.RunStarted(std::vector<int>(1));
    display.TrackStarted(0, "10001", {});
    display.TrackProgress(0, 100, 100);
    display.BeforeConsoleWrite();
    display.AfterConsoleWrite();
    display.TrackEnded(0, Saved("10001", "a", 100));
    display.RunEnded({1, 0, 0});
  }
  EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
  EXPECT_EQ(written.find('\r'), std::string::npos) << written;
  ASSERT_GE(written.size(), 1u);
  EXPECT_EQ(written.substr(written.rfind('\n', written.size() - 2) + 1), "1 of 1 done  100 B\n");
}

}  // namespace
}  // namespace quellora
