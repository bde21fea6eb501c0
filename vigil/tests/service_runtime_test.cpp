#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service_runtime.hpp"

namespace {

// A child that runs until it is terminated or ends by itself; every call is
// logged so the order of events can be checked.
class FakePort : public RuntimePort {
 public:
  bool createSucceeds = true;

  bool CreateChild(char* commandLine, std::uint32_t creationFlags) override {
    std::lock_guard<std::mutex> guard(m_);
    Note("create");
    commandLine_ = commandLine;
    flags_ = creationFlags;
    ended_ = false;
    return createSucceeds;
  }
  void WaitChild() override {
    std::unique_lock<std::mutex> guard(m_);
    Note("wait");
    cv_.wait(guard, [this] { return ended_; });
    Note("wait-returned");
  }
  void TerminateChild() override {
    std::lock_guard<std::mutex> guard(m_);
    Note("terminate");
    ended_ = true;
    cv_.notify_all();
  }
  void CloseChild() override {
    std::lock_guard<std::mutex> guard(m_);
    Note("close");
  }
  void Report(const ServiceStatus& status) override {
    std::lock_guard<std::mutex> guard(m_);
    reports_.push_back(status);
    cv_.notify_all();
  }

  // The child ends by itself.
  void EndChild() {
    std::lock_guard<std::mutex> guard(m_);
    ended_ = true;
    cv_.notify_all();
  }
  bool WaitUntilLogged(const std::string& entry) {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, std::chrono::seconds(10), [&] {
      for (const auto& e : log_) {
        if (e == entry) return true;
      }
      return false;
    });
  }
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
  std::vector<ServiceStatus> Reports() {
    std::lock_guard<std::mutex> guard(m_);
    return reports_;
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(m_);
    return log_;
  }
  std::string commandLine_;
  std::uint32_t flags_ = 0;

 private:
  void Note(const char* entry) {
    log_.push_back(entry);
    cv_.notify_all();
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool ended_ = false;
  std::vector<std::string> log_;
  std::vector<ServiceStatus> reports_;
};

using States = std::vector<std::uint32_t>;
using Log = std::vector<std::string>;
constexpr std::uint32_t kRun = svc::kRunning, kPending = svc::kStopPending, kStopped = svc::kStopped;

// The command thread as the service runs it: RunChild, then ChildFinished.
std::thread CommandThread(ServiceRuntime& runtime, const std::string& line = "app.exe -x",
                          std::uint32_t flags = 32) {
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
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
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
  EXPECT_EQ(port.States(), (States{kRun, kRun}));
  EXPECT_EQ(runtime.CurrentState(), kRun);
  EXPECT_EQ(port.Reports()[1].serviceType, 32u);
}

TEST(ServiceRuntime, StopBeforeTheChildExistsKeepsItFromStarting) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  std::thread control([&] { runtime.Control(svc::kControlStop); });
  ASSERT_TRUE(port.WaitUntilReported(kPending));
  // The command thread only now gets to run.
  CommandThread(runtime).join();
  control.join();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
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
  EXPECT_EQ(port.Reports()[0].serviceType, 16u);
  EXPECT_TRUE(port.Log().empty());
}

TEST(ServiceRuntime, NoCommandThreadStopsTheService) {
  FakePort port;
  ServiceRuntime runtime(port);
  runtime.Prepare(16);
  runtime.Begin();
  runtime.NoCommandThread();
  EXPECT_EQ(port.States(), (States{kRun, kPending, kStopped}));
  EXPECT_TRUE(port.Log().empty());
}

TEST(ServiceRuntime, StopAndChildEndCoincidingStopOnce) {
  for (int round = 0; round < 200; ++round) {
    FakePort port;
    ServiceRuntime runtime(port);
    runtime.Prepare(16);
    runtime.Begin();
    std::thread command = CommandThread(runtime);
    ASSERT_TRUE(port.WaitUntilLogged("wait"));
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
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), kRun);
    EXPECT_EQ(states.back(), kStopped);
    EXPECT_EQ(std::count(states.begin(), states.end(), kStopped), 1);
    EXPECT_LE(std::count(states.begin(), states.end(), kPending), 1);
    const Log log = port.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("close")), 1);
    EXPECT_LE(std::count(log.begin(), log.end(), std::string("terminate")), 1);
    EXPECT_EQ(log.back(), "close");
  }
}

TEST(ServiceRuntime, CommandLineBuffer) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  } cases[] = {{0, 0}, {10, 10}, {32767, 32767}, {32768, 32768}, {32769, 32768}, {40000, 32768}};
  for (const Case& c : cases) {
    const std::string line(c.length, 'x');
    const std::vector<char> buffer = CommandLineBuffer(line);
    ASSERT_EQ(buffer.size(), 32769u);
    EXPECT_EQ(std::string(buffer.data()), std::string(c.kept, 'x')) << c.length;
    EXPECT_EQ(buffer.back(), '\0');
  }
  const std::vector<char> buffer = CommandLineBuffer("\"c:\\a b\\x.exe\" \xC4\xE3");
  EXPECT_STREQ(buffer.data(), "\"c:\\a b\\x.exe\" \xC4\xE3");
}

}  // namespace
