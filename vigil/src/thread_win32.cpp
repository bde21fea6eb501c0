/*
 * Runs a CThread object's Run and OnExit on a Win32 thread and keeps its record, state and exit
 * code under a binary semaphore. Start creates the thread suspended, Resume sets its priority and
 * lets it go, and ThreadProc does the final bookkeeping, after which Start may be used again
 * unless the object deleted itself. The semaphore is not recursive, so code holding it must not
 * call a method that takes it.
 */
#include <windows.h>
#include <process.h>

#include "messages.hpp"
#include "thread.hpp"

namespace Orin {

CSem::CSem() {
  handle_ = ::CreateSemaphoreA(nullptr, 1, 1, nullptr);
  if (handle_ == nullptr) throw Exp(1, msg::kSemaphoreFailed);
}

CSem::~CSem() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
    handle_ = nullptr;
  }
}

CSem::Lock::Lock(void* const* handle) : handle_(handle) {
  held_ = ::WaitForSingleObject(*handle_, INFINITE) == WAIT_OBJECT_0;
}

CSem::Lock::~Lock() {
  if (held_) ::ReleaseSemaphore(*handle_, 1, nullptr);
}

struct ThreadEntry {
  static unsigned __stdcall ThreadProc(void* object);
};

namespace {

// Levels 1 to 5 hide the Windows values of the same number: 2 gives BELOW_NORMAL, although
// THREAD_PRIORITY_HIGHEST is itself 2. Other values pass through, so -2 means the same as level 1.
int ThreadPriorityFor(int level) {
  switch (level) {
    case 1: return THREAD_PRIORITY_LOWEST;
    case 2: return THREAD_PRIORITY_BELOW_NORMAL;
    case 3: return THREAD_PRIORITY_NORMAL;
    case 4: return THREAD_PRIORITY_ABOVE_NORMAL;
    case 5: return THREAD_PRIORITY_HIGHEST;
    default: return level;
  }
}

}  // namespace

CThread::CThread() = default;

CThread::~CThread() {
  if (rec_ != nullptr) {
    // A finished thread has already cleared its handle, so an object that deletes itself from
    // ThreadProc only frees the record here and does not terminate its own thread.
    if (rec_->handle != nullptr) {
      // The thread has not reached its bookkeeping yet: it must not outlive us.
      ::TerminateThread(rec_->handle, 0xFFFFFFFF);
      ::CloseHandle(rec_->handle);
      rec_->handle = nullptr;
    }
    delete rec_;
    rec_ = nullptr;
  }
}

bool CThread::Start(bool autoDelete, unsigned stackSize) {
  CSem::Lock lock(sem_);
  if (rec_ != nullptr) return false;
  autoDelete_ = autoDelete;
  exitCode_ = 0;
  rec_ = new ThreadRec();
  unsigned id = 0;
  const std::uintptr_t h =
      ::_beginthreadex(nullptr, stackSize, &ThreadEntry::ThreadProc, this, CREATE_SUSPENDED, &id);
  rec_->id = id;
  rec_->handle = reinterpret_cast<void*>(h);
  if (h == 0) {
    delete rec_;
    rec_ = nullptr;
    state_ = kNoThread;
    return false;
  }
  state_ = kCreated;
  return true;
}

bool CThread::Resume(int level) {
  CSem::Lock lock(sem_);
  if (state_ == kRunning) return true;
  if (state_ != kCreated || level == 0 || rec_ == nullptr) return false;
  // A new record has level 0 and 0 is refused above, so the first Resume sets the priority even
  // for level 3.
  if (level != rec_->level) {
    if (!::SetThreadPriority(rec_->handle, ThreadPriorityFor(level))) return false;
    rec_->level = level;
  }
  // The semaphore is still held, so even a very short thread cannot store kFinished before
  // kRunning is written below.
  if (::ResumeThread(rec_->handle) == 0xFFFFFFFF) return false;
  state_ = kRunning;
  return true;
}

bool CThread::Join(unsigned ms) {
  HANDLE copy = nullptr;
  {
    CSem::Lock lock(sem_);
    // With nothing running the answer is immediate: true for no thread or a finished one, false
    // for one created but not resumed, which could not end.
    if (rec_ == nullptr || rec_->handle == nullptr || state_ != kRunning) return state_ != kCreated;
    // A copy, because the thread closes its own handle when it finishes.
    if (!::DuplicateHandle(::GetCurrentProcess(), rec_->handle, ::GetCurrentProcess(), &copy, SYNCHRONIZE,
                           FALSE, 0)) {
      return false;
    }
  }
  // The wait is made without the semaphore, because the thread needs it to finish its bookkeeping.
  const bool done = ::WaitForSingleObject(copy, ms) == WAIT_OBJECT_0;
  ::CloseHandle(copy);
  return done;
}

std::int32_t CThread::GetState() const {
  CSem::Lock lock(sem_);
  return state_;
}

std::int32_t CThread::GetExitCode() const {
  CSem::Lock lock(sem_);
  return exitCode_;
}

std::int32_t CThread::GetPriorityLevel() const {
  CSem::Lock lock(sem_);
  return rec_ == nullptr ? 0 : rec_->level;
}

std::uint32_t CThread::GetThreadIdentifier() const {
  CSem::Lock lock(sem_);
  return rec_ == nullptr ? 0 : rec_->id;
}

bool CThread::HasThreadRecord() const {
  CSem::Lock lock(sem_);
  return rec_ != nullptr;
}

unsigned __stdcall ThreadEntry::ThreadProc(void* object) {
  // Start passes its this as a CThread pointer, so the cast back from void* must name CThread and
  // not a derived class.
  auto* self = static_cast<CThread*>(object);
  const std::int32_t result = self->Run();
  // Runs without the semaphore, so OnExit may call the getters; they still show kRunning and exit
  // code 0.
  self->OnExit();

  CSem::Lock lock(self->sem_);
  self->exitCode_ = result;
  self->state_ = CThread::kFinished;
  if (self->rec_ != nullptr) {
    // The record forgets the thread, and its handle is released with it.
    if (self->rec_->handle != nullptr) ::CloseHandle(self->rec_->handle);
    self->rec_->handle = nullptr;
    self->rec_->id = 0;
    self->rec_->level = 0;
  }
  if (self->autoDelete_) {
    // The semaphore goes with the object, so the lock is not given back.
    delete self;
    ::_endthreadex(0);
  }
  // Dropping the record is what lets Start create another thread; the state and exit code stay
  // readable until then.
  delete self->rec_;
  self->rec_ = nullptr;
  return 0;
}

}  // namespace Orin
