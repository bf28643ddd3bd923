// Bookmarks: setting, removing and cycling through viewer poses with the
// index rules and status texts; the previous-selection stack of the object
// jump.

#include "edit/bookmarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/scripted_platform.h"
#include "scene/instance.h"

namespace qe {
namespace {

ViewerPose Pose(float x, float y, float z, float pitch = 0.0f, float yaw = 0.0f) {
  ViewerPose p;
  p.position = Vector3(x, y, z);
  p.pitch = pitch;
  p.yaw = yaw;
  return p;
}

class BookmarksTest : public ::testing::Test {
 protected:
  void SetUp() override { platform_.SetHasStatusBar(true); }

  // The transient hint shown last.
  std::string Status() const { return platform_.StatusText(); }

  ScriptedPlatform platform_;
  Bookmarks marks_;
};

TEST_F(BookmarksTest, NextWithoutBookmarksChangesNothing) {
  ViewerPose pose = Pose(1, 2, 3, 10, 20);
  EXPECT_FALSE(marks_.Next(pose));
  EXPECT_EQ(pose.position, Vector3(1, 2, 3));
  EXPECT_EQ(pose.pitch, 10.0f);
  EXPECT_EQ(pose.yaw, 20.0f);
  EXPECT_TRUE(platform_.StatusHistory().empty());
  EXPECT_EQ(marks_.Index(), 0);
}

TEST_F(BookmarksTest, ToggleAtANewPositionAppendsPoseAndMakesItCurrent) {
  EXPECT_TRUE(marks_.Toggle(Pose(1, 2, 3, -15, 200)));
  EXPECT_EQ(Status(), kSetBookmarkText);
  EXPECT_TRUE(marks_.Toggle(Pose(4, 5, 6, 30, -40)));
  ASSERT_EQ(marks_.Count(), 2u);
  EXPECT_EQ(marks_.Index(), 1);
  EXPECT_EQ(marks_.Positions()[1], Vector3(4, 5, 6));
  EXPECT_EQ(marks_.Facings()[1].pitch, 30.0f);
  EXPECT_EQ(marks_.Facings()[1].yaw, -40.0f);
  EXPECT_EQ(marks_.Facings()[0].pitch, -15.0f);
  EXPECT_EQ(marks_.Facings()[0].yaw, 200.0f);
}

TEST_F(BookmarksTest, OnlyBookmarkKeepsMovingToItself) {
  marks_.Toggle(Pose(7, 8, 9, 12, 34));
  for (int i = 0; i < 3; ++i) {
    ViewerPose pose = Pose(0, 0, 0);
    ASSERT_TRUE(marks_.Next(pose));
    EXPECT_EQ(pose.position, Vector3(7, 8, 9));
    EXPECT_EQ(pose.pitch, 12.0f);
    EXPECT_EQ(pose.yaw, 34.0f);
    EXPECT_EQ(Status(), kMovedToOnlyBookmarkText);
    EXPECT_EQ(marks_.Index(), 0);
  }
}

TEST_F(BookmarksTest, NextCyclesInOrderFromTheOneLastSet) {
  marks_.Toggle(Pose(1, 0, 0));
  marks_.Toggle(Pose(2, 0, 0));
  marks_.Toggle(Pose(3, 0, 0));  // index on the third
  const float expected[] = {1, 2, 3, 1};
  for (float x : expected) {
    ViewerPose pose;
    ASSERT_TRUE(marks_.Next(pose));
    EXPECT_EQ(pose.position.x, x);
    EXPECT_EQ(Status(), kMovedToNextBookmarkText);
  }
}

TEST_F(BookmarksTest, ToggleAtAnExistingPositionRemovesIt) {
  marks_.Toggle(Pose(1, 2, 3));
  marks_.Toggle(Pose(4, 5, 6));
  // The facing plays no part in finding the bookmark.
  EXPECT_FALSE(marks_.Toggle(Pose(1, 2, 3, 45, 90)));
  EXPECT_EQ(Status(), kRemovedBookmarkText);
  ASSERT_EQ(marks_.Count(), 1u);
  EXPECT_EQ(marks_.Positions()[0], Vector3(4, 5, 6));
  EXPECT_EQ(marks_.Facings().size(), 1u);
}

TEST_F(BookmarksTest, RemovingAnEarlierBookmarkKeepsTheIndexOnTheSameOne) {
  marks_.Toggle(Pose(1, 0, 0));  // P
  marks_.Toggle(Pose(2, 0, 0));  // Q
  marks_.Toggle(Pose(3, 0, 0));  // R, current
  marks_.Toggle(Pose(1, 0, 0));  // remove P
  ASSERT_EQ(marks_.Count(), 2u);
  EXPECT_EQ(marks_.Positions()[static_cast<size_t>(marks_.Index())], Vector3(3, 0, 0));
  ViewerPose pose;
  ASSERT_TRUE(marks_.Next(pose));
  EXPECT_EQ(pose.position, Vector3(2, 0, 0));  // Q
}

// Removing the current bookmark leaves the index where it was, so it now
// names the bookmark after the removed one and Next skips past that.
TEST_F(BookmarksTest, RemovingTheCurrentBookmarkKeepsTheIndexNumber) {
  marks_.Toggle(Pose(1, 0, 0));  // P
  marks_.Toggle(Pose(2, 0, 0));  // Q
  marks_.Toggle(Pose(3, 0, 0));  // R
  ViewerPose pose;
  marks_.Next(pose);  // P
  marks_.Next(pose);  // Q
  ASSERT_EQ(pose.position, Vector3(2, 0, 0));
  marks_.Toggle(pose);  // remove Q
  EXPECT_EQ(marks_.Index(), 1);
  ASSERT_TRUE(marks_.Next(pose));
  EXPECT_EQ(pose.position, Vector3(1, 0, 0));  // P, after R
}

TEST_F(BookmarksTest, RemovingTheCurrentLastBookmarkWrapsOnNext) {
  marks_.Toggle(Pose(1, 0, 0));
  marks_.Toggle(Pose(2, 0, 0));  // current
  marks_.Toggle(Pose(2, 0, 0));  // removed; index past the end
  ViewerPose pose;
  ASSERT_TRUE(marks_.Next(pose));
  EXPECT_EQ(pose.position, Vector3(1, 0, 0));
  EXPECT_EQ(Status(), kMovedToOnlyBookmarkText);
}

TEST_F(BookmarksTest, RemovingEveryBookmarkLeavesNothingToMoveTo) {
  marks_.Toggle(Pose(1, 0, 0));
  marks_.Toggle(Pose(1, 0, 0));
  EXPECT_TRUE(marks_.Empty());
  ViewerPose pose = Pose(5, 5, 5);
  EXPECT_FALSE(marks_.Next(pose));
  EXPECT_EQ(pose.position, Vector3(5, 5, 5));
}

// Any difference in any coordinate, however small, is another position.
TEST_F(BookmarksTest, NearlyEqualPositionsAreNewBookmarks) {
  const Vector3 base(10.0f, -20.0f, 30.0f);
  const Vector3 nearby[] = {
      Vector3(std::nextafter(base.x, 100.0f), base.y, base.z),
      Vector3(base.x, std::nextafter(base.y, 100.0f), base.z),
      Vector3(base.x, base.y, std::nextafter(base.z, -100.0f)),
      Vector3(base.x + 0.001f, base.y, base.z),
  };
  marks_.Toggle(Pose(base.x, base.y, base.z));
  for (const Vector3& v : nearby) EXPECT_TRUE(marks_.Toggle(Pose(v.x, v.y, v.z)));
  EXPECT_EQ(marks_.Count(), 1u + sizeof nearby / sizeof nearby[0]);
}

TEST_F(BookmarksTest, ClearEmptiesBothListsAndResetsTheIndex) {
  marks_.Toggle(Pose(1, 0, 0));
  marks_.Toggle(Pose(2, 0, 0));
  marks_.Clear();
  EXPECT_TRUE(marks_.Empty());
  EXPECT_TRUE(marks_.Facings().empty());
  EXPECT_EQ(marks_.Index(), 0);
  // A fresh start: the first new bookmark is the current one.
  marks_.Toggle(Pose(9, 0, 0));
  EXPECT_EQ(marks_.Index(), 0);
}

TEST(PreviousSelectionsTest, StackOrderAndRemoval) {
  Instance a, b, c;
  PreviousSelections stack;
  EXPECT_EQ(stack.Top(), nullptr);
  stack.Pop();          // harmless when empty
  stack.Push(nullptr);  // never recorded
  EXPECT_TRUE(stack.Empty());
  stack.Push(&a);
  stack.Push(&b);
  stack.Push(&a);
  stack.Push(&c);
  EXPECT_EQ(stack.Top(), &c);
  // Removal drops every occurrence and keeps the order of the rest.
  stack.Remove(&a);
  ASSERT_EQ(stack.Size(), 2u);
  EXPECT_EQ(stack.Top(), &c);
  stack.Pop();
  EXPECT_EQ(stack.Top(), &b);
  stack.Clear();
  EXPECT_TRUE(stack.Empty());
}

}  // namespace
}  // namespace qe
