/*
 * Drives ServiceRuntime through a fake port and checks the order of child calls and status
 * reports. A command thread runs the child and blocks in WaitChild, while the test thread sends
 * controls or ends the child; both meet in FakePort, whose mutex guards the recorded history and
 * whose condition variable wakes the waits. Tests usually call Prepare, then Begin, start the
 * command thread and wait for "wait" in the log before they act. The later tests add a grace
 * period for stopping, restarts with growing delays and the exit code in the last report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "service_runtime.hpp"

namespace {

// A child that runs until it is terminated or ends by itself; every call is
// logged so the order of events can be checked.
class FakePort : public RuntimePort {
 public:
  bool createSucceeds = true;

  // Logged even when it fails, so a failed creation leaves a lone "create" in the log. The command
  // line is copied into a string, so the test can compare it after the caller's buffer is gone.
  bool CreateChild(char* commandLine, std::uint32_t creationFlags) override {
    std::lock_guard<std::mutex> guard(m_);
    Log("create");
    commandLine_ = commandLine;
    flags_ = creationFlags;
    // A new child starts out running. An EndChild made before this point would be lost and
    // WaitChild would block, which is why tests wait for "wait" first.
    ended_ = false;
    return createSucceeds;
  }
  // Returns at once while autoExits has codes, taking one for each child; otherwise blocks until
  // EndChild, TerminateChild or a granted Ctrl+C request sets ended_.
  void WaitChild() override {
    std::unique_lock<std::mutex> guard(m_);
    Log("wait");
    waiter = std::this_thread::get_id();
    if (!autoExits.empty()) {
      // A child that ends by itself at once with the next code.
      code_ = autoExits.front();
      autoExits.pop_front();
      Log("wait-returned");
      return;
    }
    // The wait releases m_, so the other port calls can go on meanwhile. The predicate also covers
    // a child that ended before the wait began.
    cv_.wait(guard, [this] { return ended_; });
    Log("wait-returned");
  }
  void TerminateChild() override {
    std::lock_guard<std::mutex> guard(m_);
    Log("terminate");
    ended_ = true;
    cv_.notify_all();
  }
  void AskChildToEnd() override {
    std::lock_guard<std::mutex> guard(m_);
    Log("ask");
    // Freezes the number of reports at this moment, which lets a test prove whether the request
    // came before or after the stop-pending report.
    reportsAtAsk = reports_.size();
    // With endsOnAsk false the request is just logged, which plays a child that ignores Ctrl+C.
    if (endsOnAsk) {
      ended_ = true;
      cv_.notify_all();
    }
  }
  void CloseChildWindows() override {
    std::lock_guard<std::mutex> guard(m_);
    Log("close-windows");
  }
  std::uint32_t ChildExitCode() override {
    std::lock_guard<std::mutex> guard(m_);
    return code_;
  }
  // Wakes nobody, unlike Log and Report, so a test that waits for notes has to poll.
  void Note(const std::string& line) override {
    std::lock_guard<std::mutex> guard(m_);
    notes_.push_back(line);
  }
  void CloseChild() override {
    std::lock_guard<std::mutex> guard(m_);
    Log("close");
  }
  void Report(const ServiceStatus& status) override {
    std::lock_guard<std::mutex> guard(m_);
    reports_.push_back(status);
    if (status.currentState == svc::kStopped) stoppedBy = std::this_thread::get_id();
    cv_.notify_all();
  }

  // The child ends by itself.
  void EndChild() {
    std::lock_guard<std::mutex> guard(m_);
    ended_ = true;
    cv_.notify_all();
  }
  // Looks through the whole history, so an entry made before the call counts too. Gives up after
  // 10 seconds and returns false, which turns a hang into a failed assertion.
  bool WaitUntilLogged(const std::string& entry) {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, std::chrono::seconds(10), [&] {
      for (const auto& e : log_) {
        if (e == entry) return true;
      }
      return false;
    });
  }
  // True if the state was reported at some time, even when a later report has replaced it.
  bool WaitUntilReported(std::uint32_t state) {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, std::chrono::seconds(10), [&] {
      for (const auto& r : reports_) {
        if (r.currentState == state) return true;
      }
      return false;
    });
  }
  std::vector<std::uint32_t> States() {
    std::lock_guard<std::mutex> guard(m_);
    std::vector<std::uint32_t> states;
    for (const auto& r : reports_) states.push_back(r.currentState);
    return states;
  }
  // Returns a copy made under the lock, so a test can inspect it while other threads still report.
  std::vector<ServiceStatus> Reports() {
    std::lock_guard<std::mutex> guard(m_);
    return reports_;
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(m_);
    return log_;
  }
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> guard(m_);
    return notes_;
  }
  // Read without the lock, so tests look at it and at flags_ after joining the command thread.
  std::string commandLine_;
  std::uint32_t flags_ = 0;
  bool endsOnAsk = false;
  std::deque<std::uint32_t> autoExits;  // set before the command thread starts
  // Read once the threads are joined.
  std::size_t reportsAtAsk = 0;       // reports made before the Ctrl+C
  std::thread::id waiter, stoppedBy;  // the thread that waited for the child, that reported stopped

 private:
  // The caller must already hold m_; locking it here again would deadlock, as std::mutex is not
  // recursive.
  void Log(const char* entry) {
    log_.push_back(entry);
    cv_.notify_all();
  }

  std::mutex m_;
  // Serves both the child's end and the test's waits. Hence notify_all: notify_one might wake a
  // waiter whose condition is still false and leave the right one asleep.
  std::condition_variable cv_;
  bool ended_ = false;
  std::vector<std::string> log_;
  std::vector<ServiceStatus> reports_;
  std::vector<std::string> notes_;
  // Keeps the last code taken from autoExits; a child ended in another way leaves it untouched, so
  // it stays 0 in tests without autoExits.
  std::uint32_t code_ = 0;
};

using States = std::vector<std::uint32_t>;
using Log = std::vector<std::string>;
constexpr std::uint32_t kRun = svc::kRunning, kPending = svc::kStopPending, kStopped = svc::kStopped;

// The command thread as the service runs it: RunChild, then ChildFinished.
std::thread CommandThread(ServiceRuntime& runtime, const std::string& line = "app.exe -x",
                          std::uint32_t flags = 32) {
  // The text and flags are copied because the parameters are gone once this function returns. The
  // runtime is held by reference, so it must outlive the thread: join before it leaves scope.
  return std::thread([&runtime, line, flags] {
    runtime.RunChild(line, flags);
    runtime.ChildFinished();
  });
}

TEST(ServiceRuntime, BeginReportsRunningWithTheConfiguredType) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(272);
  runtime.Begin();
  const std::vector<ServiceStatus> reports = port.Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The number given to Prepare has to come back unchanged in the report.
  EXPECT_EQ(reports[0].serviceType, 272u);
  EXPECT_EQ(reports[0].currentState, kRun);
  EXPECT_EQ(reports[0].controlsAccepted, 5u);
  EXPECT_EQ(reports[0].win32ExitCode, 0u);
  EXPECT_EQ(reports[0].serviceSpecificExitCode, 0u);
  EXPECT_EQ(reports[0].checkPoint, 0u);
  EXPECT_EQ(reports[0].waitHint, 0u);
}

TEST(ServiceRuntime, ChildThatEndsStopsTheService) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  std::thread command = CommandThread(runtime, "c:\\app.exe -x", 128);
  ASSERT_TRUE(port.WaitUntilLogged("wait"));
  // Nothing further is reported while the child runs.
  EXPECT_EQ(port.States(), (States{kRun}));
  port.EndChild();
  command.join();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  EXPECT_EQ(port.Log(), (Log{"create", "wait", "wait-returned", "close"}));
  EXPECT_EQ(port.commandLine_, "c:\\app.exe -x");
  EXPECT_EQ(port.flags_, 128u);
  for (const ServiceStatus& r : port.Reports()) {
    EXPECT_EQ(r.serviceType, 16u);
    EXPECT_EQ(r.win32ExitCode, 0u);
  }
}

TEST(ServiceRuntime, ChildThatCannotBeCreatedStopsTheService) {
  FakePort port;
  port.createSucceeds = false;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  // Can be joined at once: without a child the thread has nothing to wait for.
  CommandThread(runtime).join();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  EXPECT_EQ(port.Log(), (Log{"create"}));  // nothing to wait for or close
}

TEST(ServiceRuntime, StopRequestEndsTheChildAndClosesAfterTheWait) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  std::thread command = CommandThread(runtime);
  ASSERT_TRUE(port.WaitUntilLogged("wait"));
  runtime.Control(svc::kControlStop);
  // Reported stopped only once the command thread let go of the child.
  ASSERT_TRUE(port.WaitUntilReported(kStopped));
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  // "close" must follow "wait-returned": the command thread still waits on the child until then,
  // so closing earlier would pull it away during the wait.
  EXPECT_EQ(port.Log(), (Log{"create", "wait", "terminate", "wait-returned", "close"}));
  command.join();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));  // the child's end adds nothing
  runtime.Control(svc::kControlStop);  // a late request changes nothing
  EXPECT_EQ(port.States().size(), 3u);
}

TEST(ServiceRuntime, ShutdownStopsWithoutPending) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  std::thread command = CommandThread(runtime);
  ASSERT_TRUE(port.WaitUntilLogged("wait"));
  runtime.Control(svc::kControlShutdown);
  command.join();
  // Compare the plain stop above, which reports pending in between; the calls on the child are the
  // same.
  EXPECT_EQ(port.States(), (States{kRun, kStopped}));
  EXPECT_EQ(port.Log(), (Log{"create", "wait", "terminate", "wait-returned", "close"}));
}

TEST(ServiceRuntime, InterrogateRepeatsAndOtherControlsDoNothing) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(32);
  runtime.Begin();
  runtime.Control(svc::kControlInterrogate);
  for (std::uint32_t other : {2u, 3u, 6u, 0x80u}) runtime.Control(other);  // pause, continue, ...
  // The second entry comes from the interrogate request; the four other controls add no report.
  EXPECT_EQ(port.States(), (States{kRun, kRun}));
  EXPECT_EQ(runtime.CurrentState(), kRun);
  EXPECT_EQ(port.Reports()[1].serviceType, 32u);
}

TEST(ServiceRuntime, StopBeforeTheChildExistsKeepsItFromStarting) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  // Runs on its own thread, so the test can go on to start the command thread even if the call
  // does not return before that.
  std::thread control([&] { runtime.Control(svc::kControlStop); });
  ASSERT_TRUE(port.WaitUntilReported(kPending));
  // The command thread only now gets to run.
  CommandThread(runtime).join();
  control.join();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  // Not even "create": the stop is seen before the port is asked for a child.
  EXPECT_TRUE(port.Log().empty());
}

TEST(ServiceRuntime, StopBeforeRunningWasReportedStaysStopping) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  std::thread control([&] { runtime.Control(svc::kControlStop); });
  ASSERT_TRUE(port.WaitUntilReported(kPending));
  runtime.Begin();  // no running report after a stop-pending one
  CommandThread(runtime).join();
  control.join();
  EXPECT_EQ(port.States(), (States{kPending, kStopped}));
  // The type is already right although Begin had not run, which is why Prepare comes first.
  EXPECT_EQ(port.Reports()[0].serviceType, 16u);
  EXPECT_TRUE(port.Log().empty());
}

TEST(ServiceRuntime, NoCommandThreadStopsTheService) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  runtime.NoCommandThread();
  // The same reports as after a child's end, so the service does not stay running with nobody left
  // to stop it.
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  EXPECT_TRUE(port.Log().empty());
}

TEST(ServiceRuntime, StopAndChildEndCoincidingStopOnce) {
  // Which thread wins varies from run to run, so the race is repeated and the checks hold for
  // either winner. Even rounds send a stop, odd ones a shutdown.
  for (int round = 0; round < 200; ++round) {
    FakePort port;
    ServiceRuntime runtime(port);
    runtime.Prepare(16);
    runtime.Begin();
    std::thread command = CommandThread(runtime);
    ASSERT_TRUE(port.WaitUntilLogged("wait"));
    // Holds both threads back until they exist, so that they start close together and not in the
    // order of creation.
    std::atomic<bool> go{false};
    std::thread ender([&] {
      while (!go) std::this_thread::yield();
      port.EndChild();
    });
    std::thread stopper([&] {
      while (!go) std::this_thread::yield();
      runtime.Control(round % 2 == 0 ? svc::kControlStop : svc::kControlShutdown);
    });
    go = true;
    ender.join();
    stopper.join();
    command.join();
    const States states = port.States();
    // Two is enough: a shutdown that wins gives running and stopped, with no pending between them.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), kRun);
    EXPECT_EQ(states.back(), kStopped);
    EXPECT_EQ(std::count(states.begin(), states.end(), kStopped), 1);
    EXPECT_LE(std::count(states.begin(), states.end(), kPending), 1);
    const Log log = port.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("close")), 1);
    // Missing when the child's own end wins; twice would mean that both paths acted on the same
    // child.
    EXPECT_LE(std::count(log.begin(), log.end(), std::string("terminate")), 1);
    EXPECT_EQ(log.back(), "close");
  }
}

// Sets the grace period and leaves the other fields of Lifecycle at their defaults.
Lifecycle Grace(std::uint32_t ms) {
  Lifecycle l;
  l.stopTimeoutMs = ms;
  return l;
}

TEST(ServiceRuntime, GracefulStopAsksAndTheChildEnds) {
  for (std::uint32_t control : {svc::kControlStop, svc::kControlShutdown}) {
    FakePort port;
    port.endsOnAsk = true;
    ServiceRuntime runtime(port, Grace(5000));
    runtime.Prepare(16);
    runtime.Begin();
    std::thread command = CommandThread(runtime, "app.exe", 32);
    ASSERT_TRUE(port.WaitUntilLogged("wait"));
    const auto t0 = std::chrono::steady_clock::now();
    runtime.Control(control);
    ASSERT_TRUE(port.WaitUntilReported(kStopped));
    // Far below the 5000 ms allowed, so the stop follows the child's end and does not sit out the
    // grace period.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    command.join();
    // The flag is added to the configured 32, not put in its place.
    EXPECT_EQ(port.flags_, 32u | svc::kCreateNewConsole);  // a console to send Ctrl+C to
    EXPECT_EQ(port.Log(), (Log{"create", "wait", "ask", "wait-returned", "close"}));
    // Pending even for a shutdown: the grace period needs the checkpoint.
    EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
    // Ctrl+C before the pending report; stopped from the thread that let go of the child.
    EXPECT_EQ(port.reportsAtAsk, 1u);
    EXPECT_EQ(port.stoppedBy, port.waiter);
    const std::vector<ServiceStatus> r = port.Reports();
    EXPECT_EQ(r[1].checkPoint, 1u);
    EXPECT_EQ(r[1].waitHint, svc::kStopWaitHintMs);
    // The checkpoint and wait hint belong to the pending state and go back to 0 in the final
    // report.
    EXPECT_EQ(r[2].checkPoint, 0u);
    EXPECT_EQ(r[2].waitHint, 0u);
    EXPECT_EQ(r[2].win32ExitCode, 0u);
  }
}

TEST(ServiceRuntime, GracefulStopTerminatesAfterTheGracePeriod) {
  FakePort port;  // ignores the request
  ServiceRuntime runtime(port, Grace(1200));
  runtime.Prepare(16);
  runtime.Begin();
  std::thread command = CommandThread(runtime);
  ASSERT_TRUE(port.WaitUntilLogged("wait"));
  const auto t0 = std::chrono::steady_clock::now();
  runtime.Control(svc::kControlStop);
  // The handler returns at once; the grace period runs on.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  // Relies on being reached within the first half second, before the next pending report. The same
  // holds for the interrogate request below.
  EXPECT_EQ(port.States(), (States{kRun, kPending}));
  runtime.Control(svc::kControlInterrogate);  // answered during the grace period
  runtime.Control(svc::kControlStop);         // and a second stop changes nothing
  ASSERT_TRUE(port.WaitUntilReported(kStopped));
  const auto took = std::chrono::steady_clock::now() - t0;
  command.join();
  // The lower bound shows that the child got its full time; the upper one leaves room for a slow
  // machine.
  EXPECT_GE(took, std::chrono::milliseconds(1200));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  // Ctrl+C first; WM_CLOSE once the child is still there after the first half second.
  EXPECT_EQ(port.Log(), (Log{"create", "wait", "ask", "close-windows", "terminate", "wait-returned", "close"}));
  EXPECT_EQ(port.stoppedBy, port.waiter);  // the command thread, once the terminated child is let go
  // A rising checkpoint every half second, then stopped.
  std::vector<std::uint32_t> checkpoints;
  for (const ServiceStatus& r : port.Reports()) {
    if (r.currentState == kPending) {
      checkpoints.push_back(r.checkPoint);
      EXPECT_EQ(r.waitHint, 3000u);
    }
  }
  // The first 1 comes from the stop and the second from the interrogate request, which repeats the
  // report without raising the checkpoint. 1200 ms hold two full half seconds and part of a third,
  // giving 2, 3 and 4. The second stop adds no entry.
  EXPECT_EQ(checkpoints, (std::vector<std::uint32_t>{1, 1, 2, 3, 4}));
  EXPECT_EQ(port.States().back(), kStopped);
}

TEST(ServiceRuntime, GraceIsNotUsedWhenNoChildRuns) {
  FakePort port;
  port.createSucceeds = false;
  ServiceRuntime runtime(port, Grace(60000));
  runtime.Prepare(16);
  runtime.Begin();
  CommandThread(runtime).join();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  // No "ask" although a grace period is set: there is no child to send it to, and using it could
  // cost a minute.
  EXPECT_EQ(port.Log(), (Log{"create"}));
}

// One run with restarts. exits holds the code of each child in turn, creates is how many children
// that should make, and the two exit codes are those of the last report.
struct RestartCase {
  const char* name;
  RestartMode mode;
  bool exitCode;
  std::deque<std::uint32_t> exits;
  std::size_t creates;
  std::uint32_t win32ExitCode, specificExitCode;
  std::vector<std::string> notes;
};

// With a first delay of 1 ms, a cap of 4 and 3 restarts, four failing children give delays of 1, 2
// and 4 ms, and the fourth failure ends the run. Under kOnFailure the codes 5, 0 make two
// children, as 0 counts as success. Under kAlways 0 restarts as well, and the last code, 9, is not
// reported because exitCode is off.
TEST(ServiceRuntime, RestartsAndTheExitCode) {
  const RestartCase cases[] = {
      {"gives up after the limit", RestartMode::kOnFailure, true, {3, 3, 3, 3}, 4, 1066, 3,
       {"started", "exited with code 3", "restarting in 1 ms", "started", "exited with code 3",
        "restarting in 2 ms", "started", "exited with code 3", "restarting in 4 ms", "started",
        "exited with code 3", "too many restarts, giving up"}},
      {"a clean end is no failure", RestartMode::kOnFailure, true, {5, 0}, 2, 0, 0,
       {"started", "exited with code 5", "restarting in 1 ms", "started", "exited with code 0"}},
      {"always restarts a clean end", RestartMode::kAlways, false, {0, 0, 0, 9}, 4, 0, 0,
       {"started", "exited with code 0", "restarting in 1 ms", "started", "exited with code 0",
        "restarting in 2 ms", "started", "exited with code 0", "restarting in 4 ms", "started",
        "exited with code 9", "too many restarts, giving up"}},
      {"never", RestartMode::kNever, true, {7}, 1, 1066, 7, {"started", "exited with code 7"}},
      {"exit code not reported", RestartMode::kNever, false, {7}, 1, 0, 0,
       {"started", "exited with code 7"}},
  };
  for (const RestartCase& c : cases) {
    FakePort port;
    // Must cover every child the case creates: with the list used up, WaitChild would block and
    // the join below would hang.
    port.autoExits = c.exits;
    Lifecycle l;
    l.restart = c.mode;
    l.restartFirstMs = 1;
    l.restartCapMs = 4;
    l.maxRestarts = 3;
    l.exitCode = c.exitCode;
    ServiceRuntime runtime(port, l);
    runtime.Prepare(16);
    runtime.Begin();
    CommandThread(runtime).join();
    const Log log = port.Log();
    EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), std::string("create"))), c.creates)
        << c.name;
    EXPECT_EQ(port.flags_, 32u) << c.name;  // no grace: no console of its own
    EXPECT_EQ(port.Notes(), c.notes) << c.name;
    EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped})) << c.name;
    const ServiceStatus last = port.Reports().back();
    EXPECT_EQ(last.win32ExitCode, c.win32ExitCode) << c.name;
    // With exitCode on, a failing child's own code lands here while win32ExitCode is 1066;
    // otherwise both stay 0.
    EXPECT_EQ(last.serviceSpecificExitCode, c.specificExitCode) << c.name;
    EXPECT_EQ(port.Reports()[1].win32ExitCode, 0u) << c.name;  // only the final report carries it
  }
}

TEST(ServiceRuntime, StopDuringTheRestartDelayStartsNothing) {
  FakePort port;
  port.autoExits = {1};
  Lifecycle l;
  l.restart = RestartMode::kAlways;
  // Long enough that the stop surely falls into the delay; the cap is raised with it so that it
  // does not shorten the wait.
  l.restartFirstMs = 60000;
  l.restartCapMs = 60000;
  l.exitCode = true;
  ServiceRuntime runtime(port, l);
  runtime.Prepare(16);
  runtime.Begin();
  std::thread command = CommandThread(runtime);
  // Polls for up to about 5 seconds. The third note announces the delay, so once it is there the
  // first child is finished and closed.
  for (int i = 0; i < 1000 && port.Notes().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(port.Notes(), (std::vector<std::string>{"started", "exited with code 1", "restarting in 60000 ms"}));
  const auto t0 = std::chrono::steady_clock::now();
  runtime.Control(svc::kControlStop);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  command.join();
  // A single "create" proves that the stop cancelled the restart, and no "terminate" that there
  // was no child left to end.
  EXPECT_EQ(port.Log(), (Log{"create", "wait", "wait-returned", "close"}));
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  // The child had failed with code 1 and exitCode is on, yet the stop request decides the result.
  EXPECT_EQ(port.Reports().back().win32ExitCode, 0u);  // a stop request is no failure
}

// The buffer has a fixed size of 32769: up to 32768 characters and a closing zero. A line of 32769
// loses its last character, and one of 40000 is cut to 32768.
TEST(ServiceRuntime, CommandLineBuffer) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  } cases[] = {{0, 0}, {10, 10}, {32767, 32767}, {32768, 32768}, {32769, 32768}, {40000, 32768}};
  for (const Case& c : cases) {
    const std::string line(c.length, 'x');
    const std::vector<char> buffer = CommandLineBuffer(line);
    ASSERT_EQ(buffer.size(), 32769u);
    // Reading stops at the first zero, so this also checks that a short line is terminated right
    // after its text.
    EXPECT_EQ(std::string(buffer.data()), std::string(c.kept, 'x')) << c.length;
    EXPECT_EQ(buffer.back(), '\0');
  }
  const std::vector<char> buffer = CommandLineBuffer("\"c:\\a b\\x.exe\" \xC4\xE3");
  // Quotes, spaces and bytes above 127 must come through unchanged.
  EXPECT_STREQ(buffer.data(), "\"c:\\a b\\x.exe\" \xC4\xE3");
}

}  // namespace
