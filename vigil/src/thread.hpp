// A binary semaphore and a thread wrapper: the thread is created suspended,
// resumed at a priority level, runs Run() and then OnExit(), and tidies its
// bookkeeping under the semaphore. Handles are kept as void* so this header
// stays free of windows.h.
#pragma once

#include <cstdint>

#include "errors.hpp"

namespace Orin {

class CSem {
 public:
  class Exp : public orExp {
   public:
    using orExp::orExp;
  };

  // Raises CSem::Exp number 1 when the semaphore cannot be created.
  CSem();
  ~CSem();
  CSem(const CSem&) = delete;
  CSem& operator=(const CSem&) = delete;

  void* Handle() const { return handle_; }

  // Holds the semaphore for its scope. When the wait fails it proceeds
  // unguarded and gives nothing back.
  class Lock {
   public:
    explicit Lock(const CSem& sem) : Lock(&sem.handle_) {}
    explicit Lock(void* const* handle);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return held_; }

   private:
    void* const* handle_;
    bool held_ = false;
  };

 private:
  void* handle_ = nullptr;
};

class CThread {
 public:
  enum State : std::int32_t { kNoThread = 0, kCreated = 1, kRunning = 2, kFinished = 4 };

  CThread();
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Creates the thread suspended; stackSize 0 takes the system default.
  bool Start(bool autoDelete, unsigned stackSize);
  // Applies the priority level (1..5 map to lowest..highest, other non-zero
  // values are used as they are) and lets the thread run.
  bool Resume(int level);
  // Waits up to ms milliseconds for the thread to finish; true when it has no
  // thread left running.
  bool Join(unsigned ms);

  // Snapshots of the bookkeeping, read under the semaphore.
  std::int32_t GetState() const;
  std::int32_t GetExitCode() const;
  std::int32_t GetPriorityLevel() const;
  // The identifier thread creation returned; 0 while there is no thread.
  std::uint32_t GetThreadIdentifier() const;
  bool HasThreadRecord() const;

 protected:
  virtual std::int32_t Run() = 0;
  virtual void OnExit() {}

 private:
  struct ThreadRec {
    void* handle = nullptr;
    std::uint32_t id = 0;
    std::int32_t level = 0;
  };
  // Holds ThreadProc, the thread entry point, which needs the platform's calling
  // convention and so is declared where windows.h is.
  friend struct ThreadEntry;

  ThreadRec* rec_ = nullptr;
  std::int32_t state_ = kNoThread;
  std::int32_t exitCode_ = 0;
  bool autoDelete_ = false;
  CSem sem_;
};

}  // namespace Orin
