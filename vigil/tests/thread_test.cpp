/*
 * Runs real Windows threads through the states of CThread and checks what Start, Resume, Join and
 * destruction leave behind, then checks that a CSem lock is given back. Start leaves the thread
 * suspended, and a successful Resume lets it go. Probe then holds Run at an event, so a test can
 * look at a running thread and decide when it ends. Its counters are atomic because the thread
 * writes them while the test reads.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "thread.hpp"

namespace {

// Run blocks until released and reports what it saw; OnExit counts.
class Probe : public Orin::CThread {
 public:
  // A manual-reset event stays set once released. A test may therefore call Release before Start,
  // and a second run passes the gate without waiting.
  Probe() { gate_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Probe() override { ::CloseHandle(gate_); }
  void Release() { ::SetEvent(gate_); }

  // Not atomic, so change it only while no thread is running.
  std::int32_t result = 42;
  std::atomic<int> runs{0};
  std::atomic<int> exits{0};
  // Matches none of the expected priorities, so a check cannot pass before Run has stored the real
  // one.
  std::atomic<int> priority{-100};
  std::atomic<DWORD> threadId{0};

 protected:
  std::int32_t Run() override {
    threadId = ::GetCurrentThreadId();
    priority = ::GetThreadPriority(::GetCurrentThread());
    // Counted after the two stores above, so a test that has seen runs change can rely on threadId
    // and priority.
    ++runs;
    ::WaitForSingleObject(gate_, INFINITE);
    return result;
  }
  void OnExit() override { ++exits; }

 private:
  HANDLE gate_;
};

// Polls every 10 ms for about ten seconds, so a broken thread fails the test instead of hanging
// it.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    ::Sleep(10);
  }
  return done();
}

TEST(Thread, StateTable) {
  Probe t;
  EXPECT_EQ(t.GetState(), Orin::CThread::kNoThread);
  EXPECT_FALSE(t.Resume(3));  // refused in state 0
  EXPECT_EQ(t.GetState(), Orin::CThread::kNoThread);

  ASSERT_TRUE(t.Start(false, 0));
  EXPECT_EQ(t.GetState(), Orin::CThread::kCreated);
  EXPECT_TRUE(t.HasThreadRecord());
  EXPECT_NE(t.GetThreadIdentifier(), 0u);
  EXPECT_FALSE(t.Start(false, 0));  // a record exists
  EXPECT_EQ(t.GetState(), Orin::CThread::kCreated);

  EXPECT_FALSE(t.Resume(0));  // stays suspended
  EXPECT_EQ(t.GetState(), Orin::CThread::kCreated);
  ::Sleep(50);
  // The pause gives a thread that was wrongly let go time to show up here.
  EXPECT_EQ(t.runs, 0);

  ASSERT_TRUE(t.Resume(3));
  EXPECT_EQ(t.GetState(), Orin::CThread::kRunning);
  EXPECT_EQ(t.GetPriorityLevel(), 3);
  EXPECT_TRUE(t.Resume(5));  // already running: nothing done
  EXPECT_EQ(t.GetPriorityLevel(), 3);
  EXPECT_FALSE(t.Start(false, 0));
  ASSERT_TRUE(WaitFor([&] { return t.runs == 1; }));
  EXPECT_EQ(t.priority, THREAD_PRIORITY_NORMAL);
  // Run is still blocked at the gate, so a join with no waiting time must fail.
  EXPECT_FALSE(t.Join(0));

  t.Release();
  ASSERT_TRUE(t.Join(10000));
  // Polled, so the test does not depend on the state having changed by the time Join returns.
  ASSERT_TRUE(WaitFor([&] { return t.GetState() == Orin::CThread::kFinished; }));
  EXPECT_EQ(t.GetExitCode(), 42);
  EXPECT_EQ(t.exits, 1);
  EXPECT_FALSE(t.HasThreadRecord());  // record freed: may start again
  EXPECT_EQ(t.GetThreadIdentifier(), 0u);
  EXPECT_FALSE(t.Resume(3));  // refused in state 4

  // Second cycle on the same object: the gate is still open, so Run returns 7 without another
  // Release.
  t.result = 7;
  ASSERT_TRUE(t.Start(false, 64 * 1024));
  EXPECT_EQ(t.GetExitCode(), 0);  // reset by Start
  EXPECT_EQ(t.GetPriorityLevel(), 0);
  ASSERT_TRUE(t.Resume(1));
  ASSERT_TRUE(t.Join(10000));
  EXPECT_EQ(t.GetExitCode(), 7);
  EXPECT_EQ(t.runs, 2);
  EXPECT_EQ(t.priority, THREAD_PRIORITY_LOWEST);
}

// Levels 1 to 5 are translated, and the other values tested go through as Windows priorities.
// Level 1 thus means THREAD_PRIORITY_LOWEST, not the raw value 1, which Windows calls above
// normal.
TEST(Thread, PriorityLevels) {
  struct Case {
    int level;
    int priority;
  } cases[] = {
      {1, THREAD_PRIORITY_LOWEST},       {2, THREAD_PRIORITY_BELOW_NORMAL},
      {3, THREAD_PRIORITY_NORMAL},       {4, THREAD_PRIORITY_ABOVE_NORMAL},
      {5, THREAD_PRIORITY_HIGHEST},      {15, 15},
      {-1, THREAD_PRIORITY_BELOW_NORMAL}, {-15, -15},
  };
  for (const Case& c : cases) {
    Probe t;
    t.Release();
    ASSERT_TRUE(t.Start(false, 0));
    ASSERT_TRUE(t.Resume(c.level)) << c.level;
    ASSERT_TRUE(t.Join(10000));
    EXPECT_EQ(t.priority, c.priority) << c.level;
  }
}

// A refused level must leave the object as Start left it, so that a later Resume with a valid
// level still works.
TEST(Thread, RefusedPriorityKeepsTheThreadSuspended) {
  Probe t;
  t.Release();
  ASSERT_TRUE(t.Start(false, 0));
  EXPECT_FALSE(t.Resume(100));  // no such priority
  EXPECT_EQ(t.GetState(), Orin::CThread::kCreated);
  EXPECT_EQ(t.GetPriorityLevel(), 0);
  ::Sleep(50);
  EXPECT_EQ(t.runs, 0);
  ASSERT_TRUE(t.Resume(2));
  ASSERT_TRUE(t.Join(10000));
  EXPECT_EQ(t.runs, 1);
}

TEST(Thread, DestroyingARunningThreadTerminatesIt) {
  HANDLE watched = nullptr;
  {
    Probe t;
    ASSERT_TRUE(t.Start(false, 0));
    ASSERT_TRUE(t.Resume(3));
    ASSERT_TRUE(WaitFor([&] { return t.runs == 1; }));
    // A separate handle keeps the exit code readable after the Probe is gone. The gate is never
    // released, so the thread cannot end by itself.
    watched = ::OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, t.threadId);
    ASSERT_NE(watched, nullptr);
  }
  ASSERT_EQ(::WaitForSingleObject(watched, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(::GetExitCodeThread(watched, &code));
  EXPECT_EQ(code, 0xFFFFFFFFu);
  ::CloseHandle(watched);
}

TEST(Thread, DestroyingASuspendedThreadTerminatesIt) {
  auto* t = new Probe();
  ASSERT_TRUE(t->Start(false, 0));
  // Taken from the object, because Run never gets to store threadId.
  const DWORD id = t->GetThreadIdentifier();
  ASSERT_NE(id, 0u);
  HANDLE watched = ::OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
  ASSERT_NE(watched, nullptr);
  delete t;  // Run never happens, and nothing hangs
  ASSERT_EQ(::WaitForSingleObject(watched, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(::GetExitCodeThread(watched, &code));
  EXPECT_EQ(code, 0xFFFFFFFFu);  // terminated, not returned from ThreadProc
  ::CloseHandle(watched);
}

class SelfDeleting : public Orin::CThread {
 public:
  explicit SelfDeleting(HANDLE done) : done_(done) {}
  ~SelfDeleting() override { ::SetEvent(done_); }

 protected:
  std::int32_t Run() override { return 3; }

 private:
  HANDLE done_;
};

TEST(Thread, AutoDeleteDestroysTheObjectOnItsThread) {
  HANDLE destroyed = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto* t = new SelfDeleting(destroyed);
  ASSERT_TRUE(t->Start(true, 0));
  // From here on t may already be deleted, so the test touches nothing but the event, which the
  // destructor sets.
  ASSERT_TRUE(t->Resume(3));
  EXPECT_EQ(::WaitForSingleObject(destroyed, 10000), WAIT_OBJECT_0);
  ::CloseHandle(destroyed);
}

TEST(Sem, LockHoldsAndGivesBack) {
  Orin::CSem sem;
  ASSERT_NE(sem.Handle(), nullptr);
  {
    Orin::CSem::Lock lock(sem);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(::WaitForSingleObject(sem.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  // A successful wait takes the semaphore, hence the release that follows.
  EXPECT_EQ(::WaitForSingleObject(sem.Handle(), 0), WAIT_OBJECT_0);
  ::ReleaseSemaphore(sem.Handle(), 1, nullptr);
}

TEST(Sem, LockIsGivenBackWhenAnExceptionPasses) {
  Orin::CSem sem;
  try {
    Orin::CSem::Lock lock(sem);
    throw 1;
  } catch (int) {
  }
  // Unwinding has destroyed the lock before the handler ran, so the semaphore is free again.
  EXPECT_EQ(::WaitForSingleObject(sem.Handle(), 0), WAIT_OBJECT_0);
  ::ReleaseSemaphore(sem.Handle(), 1, nullptr);
}

// A semaphore, unlike a mutex, has no owning thread, so the lock object may be destroyed on
// another one.
TEST(Sem, AnyThreadMayGiveTheLockBack) {
  Orin::CSem sem;
  auto* lock = new Orin::CSem::Lock(sem);
  HANDLE h = ::CreateThread(
      nullptr, 0, [](void* p) -> DWORD {
        delete static_cast<Orin::CSem::Lock*>(p);
        return 0;
      },
      lock, 0, nullptr);
  ASSERT_NE(h, nullptr);
  ::WaitForSingleObject(h, INFINITE);
  ::CloseHandle(h);
  EXPECT_EQ(::WaitForSingleObject(sem.Handle(), 0), WAIT_OBJECT_0);
  ::ReleaseSemaphore(sem.Handle(), 1, nullptr);
}

TEST(Sem, FailedWaitProceedsUnheld) {
  void* invalid = nullptr;
  // Waiting on a null handle fails at once instead of blocking. The constructor still returns
  // normally, so Held is how a caller learns that it has no exclusion.
  Orin::CSem::Lock lock(&invalid);
  EXPECT_FALSE(lock.Held());  // and its destructor releases nothing
}

}  // namespace
