/*
 * Follows log bytes from LineBuffer, which holds back an unfinished line, through LogFile, which
 * decides when to rotate, into a sink kept in memory. The sink records contents and writes, so the
 * tests see where files were split. Rotation renames and note lines are checked separately.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "output_log.hpp"

namespace {

// Files in memory: the current one last.
class MemorySink : public LogSink {
 public:
  // Has no lock, so the test with two threads relies on LogFile to serialise the calls.
  void Write(const char* data, std::size_t size) override {
    files.back().append(data, size);
    ++writes;
  }
  void Rotate() override { files.emplace_back(); }
  std::vector<std::string> files{""};
  int writes = 0;
};

TEST(LogFile, RotatesBetweenLines) {
  struct Case {
    // size is what the current file holds before the first write. With limit 9, 5 + 5 bytes would
    // make 10, so the second line opens a new file; there 5 + 3 bytes still fit.
    std::uint64_t limit, size;
    std::vector<std::string> chunks;
    std::vector<std::string> files;
  } cases[] = {
      {20, 0, {"aaaa\nbbbb\n"}, {"aaaa\nbbbb\n"}},
      {10, 0, {"aaaa\nbbbb\n"}, {"aaaa\nbbbb\n"}},  // exactly the limit
      {9, 0, {"aaaa\nbbbb\n"}, {"aaaa\n", "bbbb\n"}},
      {9, 0, {"aaaa\n", "bbbb\n", "cc\n"}, {"aaaa\n", "bbbb\ncc\n"}},
      // A line longer than the limit gets a file of its own, whole.
      {4, 0, {"a\nbbbbbbbb\nc\n"}, {"a\n", "bbbbbbbb\n", "c\n"}},
      // A file that already holds something is rotated before the first line.
      {10, 8, {"xyz\n"}, {"", "xyz\n"}},
      {10, 6, {"xyz\n"}, {"xyz\n"}},
      // Bytes pass unchanged: GBK, carriage returns, zero bytes.
      {100, 0, {std::string("\xC4\xE3\r\n\0z\n", 7)}, {std::string("\xC4\xE3\r\n\0z\n", 7)}},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    LogFile file(sink, c.limit, c.size);
    for (const std::string& chunk : c.chunks) file.WriteLines(chunk.data(), chunk.size());
    EXPECT_EQ(sink.files, c.files) << c.chunks[0];
  }
}

TEST(LineBuffer, WholeLinesOnly) {
  MemorySink sink;
  LogFile file(sink, 8, 0);
  LineBuffer lines;
  // With a limit of 8, "abc" and "def" with their line ends fill the first file exactly, so the
  // next two lines open another. "k" has no line end and stays in the buffer.
  for (const char* piece : {"ab", "c\nde", "f", "\n", "gh\nij\nk"}) lines.Add(piece, std::strlen(piece), file);
  EXPECT_EQ(sink.files, (std::vector<std::string>{"abc\ndef\n", "gh\nij\n"}));
  lines.Flush(file);
  EXPECT_EQ(sink.files, (std::vector<std::string>{"abc\ndef\n", "gh\nij\nk"}));
  lines.Flush(file);  // nothing left
  // Two single lines, one write for the pair, one for "k"; the second Flush adds none.
  EXPECT_EQ(sink.writes, 4);
}

TEST(LineBuffer, AnEndlessLineGoesOutInBoundedPieces) {
  MemorySink sink;
  LogFile file(sink, 1 << 30, 0);
  LineBuffer lines;
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 20; ++i) lines.Add(chunk.data(), chunk.size(), file);
  EXPECT_EQ(sink.files.back().size(), LineBuffer::kMaxPending);
  lines.Flush(file);
  EXPECT_EQ(sink.files.back(), std::string(20 * 4096, 'x'));
}

TEST(LogFile, TwoStreamsInOneFileKeepTheirLinesWhole) {
  MemorySink sink;
  LogFile file(sink, 1000, 0);
  auto writer = [&file](char c) {
    LineBuffer lines;
    const std::string half(5, c);
    for (int i = 0; i < 2000; ++i) {
      lines.Add(half.data(), half.size(), file);
      lines.Add((half + "\n").data(), half.size() + 1, file);
    }
    lines.Flush(file);
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  std::size_t count = 0;
  for (const std::string& f : sink.files) {
    EXPECT_LE(f.size(), 1000u);
    // Lines are 11 bytes, so 90 of them, 990 bytes, fit under 1000. Steps of 11 stay aligned only
    // if no line was split between files.
    for (std::size_t at = 0; at < f.size(); at += 11) {
      const std::string line = f.substr(at, 11);
      EXPECT_TRUE(line == std::string(10, 'a') + "\n" || line == std::string(10, 'b') + "\n") << line;
      ++count;
    }
  }
  EXPECT_EQ(count, 4000u);
}

TEST(LogRotation, Moves) {
  using Moves = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(RotationMoves("c:\\l\\o.log", 1), (Moves{{"c:\\l\\o.log", "c:\\l\\o.log.1"}}));
  // Highest number first: o.2 has to move away before o.1 can take its name.
  EXPECT_EQ(RotationMoves("o", 3), (Moves{{"o.2", "o.3"}, {"o.1", "o.2"}, {"o", "o.1"}}));
}

TEST(LogRotation, NoteLine) {
  EXPECT_EQ(NoteLine(2026, 12, 6, 9, 5, 1, 7, "started"), "2026-12-06 09:05:01.007 vigil: started\r\n");
}

}  // namespace
