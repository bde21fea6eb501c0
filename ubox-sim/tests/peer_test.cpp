// The POSIX control socket admits only its owner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "phonic_ubox.h"
#include "sim_test_util.hpp"
#include "ubox_sim.h"

using ubox_test::Collector;

namespace {

// Runs ubox-ctl as another user; returns its exit status and output.
int ctl_as(uid_t uid, gid_t gid, const char *arg, std::string &out) {
    // The pipe brings the child's output back. A failed pipe gives -1, the same value as a child
    // that did not exit normally.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        // The group must change first, because after setuid has given up root, setgid would be
        // refused. Status 100 marks a failed switch and 101 a failed exec, which the test below
        // treats as a reason to skip.
        if (::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(100);
        ::execl(UBOX_CTL_PATH, "ubox-ctl", arg, static_cast<char *>(nullptr));
        ::_exit(101);
    }
    ::close(fds[1]);
    char buf[256];
    ssize_t n;
    // Reads to end of file before waitpid, since a child that fills the pipe would block while the
    // parent waited for it. End of file comes only because the parent has closed its own write
    // end.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class Peer : public ubox_test::ControlChannelTest {
protected:
    Peer() : ControlChannelTest("peer") {}
};

TEST_F(Peer, SocketFileIsOwnerOnly) {
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    struct stat st;
    ASSERT_EQ(::stat(address_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(Peer, OtherUsersAreTurnedAway) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(phonic_ubox_1(&Collector::callback, 0), 0);
    ASSERT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_PLUG_IN, 2));
    // Even with the file opened up, the peer's uid is checked.
    ASSERT_EQ(::chmod(address_.c_str(), 0666), 0);
    std::string out;
    const int status = ctl_as(65534, 65534, "ring 101", out);
    if (status == 101)
        GTEST_SKIP() << "the other user cannot run " << UBOX_CTL_PATH;
    // The tool exits with 1 when a reply came back but was not ok, and with 2 when the request
    // itself failed, so 1 shows that the driver answered and refused.
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("error: not your driver"), std::string::npos) << out;
    EXPECT_EQ(ubox_sim_wait_idle(5000), 0);
    EXPECT_EQ(Collector::count(Collector::get().events(), PHONIC_UBOX_EV_RING), 0u);
    // The owner still gets through.
    out.clear();
    // The skip above leaves only root here, so uid 0 is the driver's own user.
    EXPECT_EQ(ctl_as(0, 0, "ring 101", out), 0) << out;
    EXPECT_TRUE(Collector::get().wait_count(PHONIC_UBOX_EV_RING, 1));
}

} // namespace
