// The child's standard output and error into log files: the pipes, the
// threads that read them and the files behind LogSink.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "lifecycle.hpp"
#include "output_log.hpp"

class ChildOutput {
 public:
  explicit ChildOutput(const Lifecycle& lifecycle);
  ~ChildOutput();
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  bool Active() const { return primary_ != nullptr; }
  // Before CreateProcess: new pipes as the child's standard handles.
  void Prepare(STARTUPINFOA& startup);
  // After CreateProcess (created or not): this process lets go of the
  // child's ends, and the readers start.
  void Started(bool created);
  // The child has ended: what it wrote is read to the end (for a bounded time).
  void Finished();
  // A time-stamped line of the host's own.
  void Note(const std::string& text);

 private:
  struct Stream;
  struct Log;
  std::unique_ptr<Log> out_, err_;
  Log* primary_ = nullptr;
  bool shared_ = false;            // stderr goes to stdout's file, through its pipe
  HANDLE writes_[2] = {nullptr, nullptr};   // the child's ends: stdout, stderr
  HANDLE reads_[2] = {nullptr, nullptr};    // ours, until a reader takes them
  HANDLE readers_[2] = {nullptr, nullptr};  // the reader threads
};
