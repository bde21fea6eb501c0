/*
 * Counts users of shared cells and objects, and checks that the last one to let go triggers the
 * cleanup. RecordClose appends the handle to g_closed instead of closing anything, so each Cell
 * test clears that global list first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shared_cell.hpp"

namespace {

std::vector<int> g_closed;

struct RecordClose {
  void operator()(int h) const { g_closed.push_back(h); }
};
using Cell = Orin::SharedCell<int, RecordClose>;

TEST(SharedCell, LastUserClosesTheHandle) {
  g_closed.clear();
  {
    Cell a;
    EXPECT_FALSE(a.HasCell());
    a.Renew();
    *a.Slot() = 7;
    {
      Cell b = a;
      Cell c;
      c = b;
      EXPECT_EQ(a.Users(), 3);
      EXPECT_EQ(c.Get(), 7);
    }
    EXPECT_EQ(a.Users(), 1);
    EXPECT_TRUE(g_closed.empty());
  }
  EXPECT_EQ(g_closed, std::vector<int>{7});
}

// Renew moves a to a fresh cell holding 0, while b keeps the one holding 1. When b renews too, the
// old cell loses its last user and 1 is closed.
TEST(SharedCell, RenewReleasesTheOldCell) {
  g_closed.clear();
  Cell a;
  a.Renew();
  *a.Slot() = 1;
  Cell b = a;
  a.Renew();  // b still uses the old cell
  EXPECT_TRUE(g_closed.empty());
  EXPECT_EQ(a.Users(), 1);
  EXPECT_EQ(b.Users(), 1);
  EXPECT_EQ(a.Get(), 0);
  b.Renew();
  EXPECT_EQ(g_closed, std::vector<int>{1});
}

// Slot is never written, so the cell goes away without a call to the closer.
TEST(SharedCell, CellWithoutHandleClosesNothing) {
  g_closed.clear();
  {
    Cell a;
    a.Renew();
    Cell b = a;
    b = b;  // self-assignment keeps the count
    EXPECT_EQ(a.Users(), 2);
  }
  EXPECT_TRUE(g_closed.empty());
}

struct Counted {
  explicit Counted(int* live) : live_(live) { ++*live_; }
  ~Counted() { --*live_; }
  int* live_;
};

TEST(SharedRef, LastReleaseDeletesTheObject) {
  int live = 0;
  {
    Orin::SharedRef<Counted> empty;
    EXPECT_FALSE(empty);
    Orin::SharedRef<Counted> a(new Counted(&live));
    EXPECT_TRUE(a);
    {
      Orin::SharedRef<Counted> b = a;
      EXPECT_EQ(a.Users(), 2);
      EXPECT_EQ(b->live_, &live);
    }
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
