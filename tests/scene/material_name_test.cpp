#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scene/material.h"

namespace qe {
namespace {

// A material's names read as the strings they were set from, however they
// were given; equal texts are held once, so materials of one texture share
// it; the empty name is the default.
TEST(MaterialNameTest, ReadsAsItsTextAndEqualTextsAreHeldOnce) {
  Material a, b, c;
  EXPECT_TRUE(a.textureName.empty());
  EXPECT_EQ(a.textureName, "");
  a.textureName = "stone.bmp";
  b.textureName = std::string("stone.bmp");
  c.textureName = std::string_view("stone.bmp!").substr(0, 9);
  EXPECT_EQ(a.textureName, "stone.bmp");
  EXPECT_EQ(a.textureName, std::string("stone.bmp"));
  EXPECT_EQ(a.textureName.str(), "stone.bmp");
  EXPECT_STREQ(a.textureName.c_str(), "stone.bmp");
  EXPECT_EQ(a.textureName.size(), 9u);
  EXPECT_EQ(a.textureName, b.textureName);
  EXPECT_EQ(&a.textureName.str(), &b.textureName.str());
  EXPECT_EQ(&a.textureName.str(), &c.textureName.str());
  const std::string& asString = a.textureName;
  EXPECT_EQ(asString, "stone.bmp");

  b.textureName = "Stone.bmp";  // another text
  EXPECT_NE(a.textureName, b.textureName);
  EXPECT_NE(a.textureName, "Stone.bmp");
  EXPECT_EQ(b.textureName, "Stone.bmp");
  // Setting one leaves the others as they were.
  EXPECT_EQ(c.textureName, "stone.bmp");

  a.textureName = "";
  b.textureName = static_cast<const char*>(nullptr);
  EXPECT_TRUE(a.textureName.empty());
  EXPECT_TRUE(b.textureName.empty());
  EXPECT_EQ(a.textureName, b.textureName);
  EXPECT_EQ(a.textureName, Material().textureName);
}

}  // namespace
}  // namespace qe
