// The instance name index: built from its instance list, kept up to date by
// Add and Remove, and the list searched while it is not built.
#include "edit/name_index.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/instance.h"

namespace qe {
namespace {

class NameIndexTest : public ::testing::Test {
 protected:
  Instance* Add(const std::string& name) {
    Instance* instance = instances_.NewInstance();
    instance->name = name;
    return instance;
  }

  InstanceList instances_;
  InstanceNameIndex index_{instances_};
};

TEST_F(NameIndexTest, UnbuiltLookupsSearchTheListFromTheStart) {
  Instance* first = Add("Tree-00");
  Add("Tree-00");
  EXPECT_FALSE(index_.Built());
  EXPECT_EQ(index_.Find("Tree-00"), first);
  EXPECT_EQ(index_.Find("tree-00"), nullptr);
  EXPECT_EQ(index_.Size(), 0u);
}

TEST_F(NameIndexTest, BuildKeepsTheFirstOfEachNameAndLaterInstancesNeedAdd) {
  Instance* first = Add("Rock");
  Add("Rock");
  Add("Tree");
  index_.Build();
  EXPECT_TRUE(index_.Built());
  EXPECT_EQ(index_.Size(), 2u);
  EXPECT_EQ(index_.Find("Rock"), first);
  Instance* late = Add("Bush");
  EXPECT_EQ(index_.Find("Bush"), nullptr);
  index_.Add(late);
  EXPECT_EQ(index_.Find("Bush"), late);
  // A taken name keeps its entry.
  index_.Add(Add("Rock"));
  EXPECT_EQ(index_.Find("Rock"), first);
}

TEST_F(NameIndexTest, RemoveHandsTheEntryToAnotherInstanceOfTheName) {
  Instance* first = Add("Rock");
  Instance* second = Add("Rock");
  index_.Build();
  index_.Remove(second);  // not the entry: nothing changes
  EXPECT_EQ(index_.Find("Rock"), first);
  index_.Remove(first);
  EXPECT_EQ(index_.Find("Rock"), second);
  index_.Remove(second);
  EXPECT_EQ(index_.Find("Rock"), first);  // still listed, so it takes over
}

TEST_F(NameIndexTest, UpkeepWaitsForTheBuildAndClearGoesBackToTheList) {
  Instance* rock = Add("Rock");
  index_.Add("Other", rock);
  index_.Remove(rock);
  EXPECT_EQ(index_.Find("Other"), nullptr);
  index_.Build();
  index_.Add("Other", rock);
  EXPECT_EQ(index_.Find("Other"), rock);
  index_.Clear();
  EXPECT_FALSE(index_.Built());
  EXPECT_EQ(index_.Size(), 0u);
  EXPECT_EQ(index_.Find("Other"), nullptr);
  EXPECT_EQ(index_.Find("Rock"), rock);
}

}  // namespace
}  // namespace qe
