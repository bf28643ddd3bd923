// The instance name: names up to 15 characters held in place, longer ones in
// an allocation of their own, both reading, comparing and copying as the
// strings they were made from.

#include "scene/instance_name.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace qe {
namespace {

// Builds names from strings on both sides of the 15-character limit and holds each against its
// source through reading, comparing, copying, moving and joining, then searches and slices one
// short name. Every case makes its own name, so none depends on the one before.
TEST(InstanceNameTest, ReadsComparesAndCopiesAsItsString) {
  // Lengths 14, 15 and 16 straddle the limit. The last case gives its length, 9, because a plain
  // literal would end at the embedded zero after 4 characters.
  const std::string cases[] = {"",
                               "a",
                               "tile_00_00",
                               std::string(14, 'x'),
                               std::string(15, 'y'),
                               std::string(16, 'z'),
                               std::string(300, 'w'),
                               std::string("with\0zero", 9)};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.size());
    InstanceName name(text);
    EXPECT_EQ(name.size(), text.size());
    EXPECT_EQ(name.empty(), text.empty());
    EXPECT_EQ(std::string(name.data(), name.size()), text);
    EXPECT_EQ(name.c_str()[text.size()], '\0');
    EXPECT_TRUE(name == text);
    EXPECT_TRUE(text == name);
    EXPECT_FALSE(name != text);
    EXPECT_TRUE(name == std::string_view(text));
    EXPECT_EQ(name.str(), text);
    EXPECT_FALSE(name == text + "!");
    std::ostringstream out;
    out << name;
    EXPECT_EQ(out.str(), text);

    InstanceName copy = name;
    EXPECT_EQ(copy, name);
    EXPECT_NE(copy.data(), name.data());
    InstanceName moved = std::move(copy);
    EXPECT_EQ(moved.str(), text);
    // A moved-from name must read as empty, which is more than std::string promises of itself.
    EXPECT_TRUE(copy.empty());
    moved = "short";
    EXPECT_EQ(moved, "short");
    // For the long cases this goes from in-place storage back to an allocation.
    moved = name;
    EXPECT_EQ(moved.str(), text);
    moved = moved;
    EXPECT_EQ(moved.str(), text);
    moved = std::string(40, 'q');
    EXPECT_EQ(moved.str(), std::string(40, 'q'));
    EXPECT_EQ("x" + name, "x" + text);
    EXPECT_EQ(name + "x", text + "x");
  }
}

TEST(InstanceNameTest, FindsAndComparesPieces) {
  const InstanceName name("crate_7-01");
  EXPECT_EQ(name.find('-'), 7u);
  // With position 0, rfind can match only at the start, so this is a prefix test.
  EXPECT_EQ(name.rfind("crate", 0), 0u);
  EXPECT_EQ(name.substr(0, 5), "crate");
  EXPECT_EQ(name.compare(0, 5, "crate"), 0);
  EXPECT_LT(InstanceName("a"), InstanceName("b"));
}

}  // namespace
}  // namespace qe
