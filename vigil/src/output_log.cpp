/*
 * Turns raw stream chunks into whole lines and decides when the log rotates. LineBuffer holds back
 * an unfinished line and hands the rest to LogFile, which counts bytes and calls its sink under
 * one lock.
 */
#include "output_log.hpp"

#include <cstdio>

void LogFile::WriteLines(const char* data, std::size_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t start = 0;
  while (start < size) {
    // The run of whole lines that still fits, at least one line.
    std::size_t end = start;
    while (end < size) {
      std::size_t lineEnd = end;
      while (lineEnd < size && data[lineEnd] != '\n') ++lineEnd;
      if (lineEnd < size) ++lineEnd;
      const bool first = end == start;
      if (!first && size_ + (lineEnd - start) > limit_) break;
      // With limit 100 and size 90, two 8-byte lines go out separately: the first makes 98, the
      // second rotates first. An oversized line in an empty file is written without rotating.
      if (first && size_ > 0 && size_ + (lineEnd - start) > limit_) {
        sink_.Rotate();
        size_ = 0;
      }
      end = lineEnd;
    }
    sink_.Write(data + start, end - start);
    size_ += end - start;
    start = end;
  }
}

void LineBuffer::Add(const char* data, std::size_t size, LogFile& file) {
  // Ends one past the last line feed: "ab\ncd" sends "ab\n" and keeps "cd".
  std::size_t last = size;
  while (last > 0 && data[last - 1] != '\n') --last;
  if (last == 0) {
    pending_.append(data, size);
  } else {
    pending_.append(data, last);
    file.WriteLines(pending_.data(), pending_.size());
    pending_.assign(data + last, size - last);
  }
  if (pending_.size() >= kMaxPending) {
    file.WriteLines(pending_.data(), pending_.size());
    pending_.clear();
  }
}

void LineBuffer::Flush(LogFile& file) {
  if (!pending_.empty()) file.WriteLines(pending_.data(), pending_.size());
  pending_.clear();
}

std::vector<std::pair<std::string, std::string>> RotationMoves(const std::string& path, std::uint32_t keep) {
  std::vector<std::pair<std::string, std::string>> moves;
  // Highest number first, so no file is overwritten before it has moved: with keep 3, .2 to .3,
  // then .1 to .2.
  for (std::uint32_t n = keep; n > 1; --n) {
    moves.emplace_back(path + "." + std::to_string(n - 1), path + "." + std::to_string(n));
  }
  if (keep > 0) moves.emplace_back(path, path + ".1");
  return moves;
}

std::string NoteLine(int year, int month, int day, int hour, int minute, int second, int ms,
                     const std::string& text) {
  char stamp[32];
  // The remainders bound the field widths, so the 23 characters fit the buffer.
  std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d", year % 10000, month % 100,
                day % 100, hour % 100, minute % 100, second % 100, ms % 1000);
  return std::string(stamp) + " vigil: " + text + "\r\n";
}
