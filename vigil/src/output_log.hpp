// The child's standard output and error kept in log files: whole lines go
// out, and a file is rotated only between two lines, so no line is split or
// lost while the child writes on. Free of Win32: the files are behind LogSink.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One log file on disk.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  // Moves the current file to PATH.1 (the older ones one number up, the
  // oldest beyond the kept count dropped) and starts an empty one.
  virtual void Rotate() = 0;
};

// A log file shared by the streams that go to it (stdout and stderr may share one).
class LogFile {
 public:
  LogFile(LogSink& sink, std::uint64_t limit, std::uint64_t size) : sink_(sink), limit_(limit), size_(size) {}
  // Complete lines only (or a piece too long to wait for its end); rotates
  // before a line that would take the file past the limit.
  void WriteLines(const char* data, std::size_t size);

 private:
  LogSink& sink_;
  const std::uint64_t limit_;
  std::uint64_t size_;
  std::mutex lock_;
};

// What one stream has written and not yet ended with a line feed.
class LineBuffer {
 public:
  static constexpr std::size_t kMaxPending = 64 * 1024;  // a longer line goes out in pieces

  void Add(const char* data, std::size_t size, LogFile& file);
  // The stream ended: what is left goes out as it is.
  void Flush(LogFile& file);

 private:
  std::string pending_;
};

// The renames a rotation makes, oldest first: PATH.(keep-1) -> PATH.keep, ...,
// PATH -> PATH.1. PATH.keep is deleted before them.
std::vector<std::pair<std::string, std::string>> RotationMoves(const std::string& path, std::uint32_t keep);

// vigil's own line in a log: "2026-12-16 13:45:01.123 vigil: text\r\n".
std::string NoteLine(int year, int month, int day, int hour, int minute, int second, int ms,
                     const std::string& text);
