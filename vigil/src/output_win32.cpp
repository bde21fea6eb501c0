/*
 * Carries a child process's output through pipes into rotating log files. The order of calls is
 * Prepare, process creation, Started, then Finished once the child has ended. Started hands the
 * read ends to threads running ReadPipe, which pass chunks through a LineBuffer to the LogFile and
 * its FileSink. Note writes the host's own lines into the same LogFile, whose lock keeps them
 * between the child's writes.
 */
#include "output_win32.hpp"

#include <vector>

namespace {

// A log file opened for appending; readers may look at it meanwhile.
class FileSink : public LogSink {
 public:
  FileSink(std::string path, std::uint32_t keep) : path_(std::move(path)), keep_(keep) { Open(); }
  ~FileSink() override { Close(); }
  void Write(const char* data, std::size_t size) override {
    while (file_ != INVALID_HANDLE_VALUE && size > 0) {
      DWORD written = 0;
      if (!::WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
      data += written;
      size -= written;
    }
  }
  void Rotate() override {
    // An open handle follows its file through a rename, so it is closed here and Open then starts
    // on path_ again.
    Close();
    ::DeleteFileA((path_ + "." + std::to_string(keep_)).c_str());
    for (const auto& move : RotationMoves(path_, keep_)) {
      ::MoveFileExA(move.first.c_str(), move.second.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    Open();
  }
  std::uint64_t Size() const {
    LARGE_INTEGER size{};
    return file_ != INVALID_HANDLE_VALUE && ::GetFileSizeEx(file_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  }

 private:
  void Open() {
    // Append access puts writes at the end, and OPEN_ALWAYS keeps what an earlier run wrote.
    file_ = ::CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  const std::string path_;
  const std::uint32_t keep_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// A pipe's read end and the log it goes to; owned by its reader thread.
struct Reader {
  HANDLE pipe;
  // Not owned: it belongs to a ChildOutput::Log, which must outlive the thread.
  LogFile* file;
};

DWORD WINAPI ReadPipe(void* param) {
  std::unique_ptr<Reader> reader(static_cast<Reader*>(param));
  std::vector<char> buffer(64 * 1024);
  LineBuffer lines;
  DWORD got = 0;
  while (::ReadFile(reader->pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    lines.Add(buffer.data(), got, *reader->file);
  }
  lines.Flush(*reader->file);
  ::CloseHandle(reader->pipe);
  return 0;
}

}  // namespace

struct ChildOutput::Log {
  // Starts counting at the file's present size, so output from earlier runs counts towards the
  // limit.
  Log(const std::string& path, const Lifecycle& l) : sink(path, l.logKeep), file(sink, l.logSize, sink.Size()) {}
  // Must stay declared before file, which is built from a reference to it and its size.
  FileSink sink;
  LogFile file;
};

ChildOutput::ChildOutput(const Lifecycle& l) {
  if (!l.stdoutPath.empty()) out_.reset(new Log(l.stdoutPath, l));
  // Equal paths share one Log, so a single size count and lock cover both streams.
  shared_ = out_ && l.stderrPath == l.stdoutPath;
  if (!l.stderrPath.empty() && !shared_) err_.reset(new Log(l.stderrPath, l));
  primary_ = out_ ? out_.get() : err_.get();
}

// Finished clears the thread handles, so running it again here after an earlier call waits for
// nothing.
ChildOutput::~ChildOutput() { Finished(); }

void ChildOutput::Prepare(STARTUPINFOA& startup) {
  if (!Active()) return;
  // Makes the pipe handles inheritable; they reach the child only if CreateProcess is also told to
  // inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Log* logs[2] = {out_.get(), err_.get()};
  for (int i = 0; i < 2; ++i) {
    if (logs[i] == nullptr || !::CreatePipe(&reads_[i], &writes_[i], &inherit, 0)) continue;
    ::SetHandleInformation(reads_[i], HANDLE_FLAG_INHERIT, 0);  // only the write end is the child's
  }
  // Added to the flags, so a window setting made by the caller survives.
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writes_[0] != nullptr ? writes_[0] : ::GetStdHandle(STD_OUTPUT_HANDLE);
  // One file for both: one pipe, so the lines stay in the order written.
  startup.hStdError = writes_[1] != nullptr ? writes_[1]
                      : shared_             ? writes_[0]
                                            : ::GetStdHandle(STD_ERROR_HANDLE);
}

void ChildOutput::Started(bool created) {
  Log* logs[2] = {out_.get(), err_.get()};
  for (int i = 0; i < 2; ++i) {
    // Needed even when no child was created: the reader sees the end of the pipe only after the
    // last write handle is closed, this process's copy included.
    if (writes_[i] != nullptr) ::CloseHandle(writes_[i]);
    writes_[i] = nullptr;
    if (reads_[i] == nullptr) continue;
    if (created) {
      readers_[i] = ::CreateThread(nullptr, 0, &ReadPipe, new Reader{reads_[i], &logs[i]->file}, 0, nullptr);
    }
    if (readers_[i] == nullptr) ::CloseHandle(reads_[i]);  // the reader owns it otherwise
    reads_[i] = nullptr;
  }
}

void ChildOutput::Finished() {
  for (HANDLE& reader : readers_) {
    if (reader == nullptr) continue;
    // A process outside the job may still hold the pipe: then its reader
    // goes on alone, into the same file.
    ::WaitForSingleObject(reader, 3000);
    ::CloseHandle(reader);
    reader = nullptr;
  }
}

void ChildOutput::Note(const std::string& text) {
  // primary_ is stdout's log, or stderr's when that is the only one; without either, notes are
  // dropped.
  if (primary_ == nullptr) return;
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  const std::string line = NoteLine(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, text);
  primary_->file.WriteLines(line.data(), line.size());
}
