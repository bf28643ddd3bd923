// The text form of value trees: the exact characters written, round trips
// through the parser, and where a failed parse stops.
#include "edit/value_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demo/value_table_builder.h"
#include "support/repeated_bytes.h"
#include "support/value_trees.h"

namespace qe {
namespace {

using S = ValueSpec;

// The table of the example the editor documents: a root group with a float,
// a string and a bool.
S ExampleRoot() {
  return S::Group("Root", {S::Float("Height", 12.5f), S::String("Class", "CInstance"),
                           S::Bool("Visible", false)});
}

// Parses `text`, expecting success, and returns the tree's description.
S ParseOk(const std::string& text) {
  // The check on the result is not fatal, so a failed parse still returns a description of
  // whatever the node holds. The caller's own comparison then usually reports a second failure for
  // the same text.
  ValueNode node;
  const ValueParse r = ParseValueNode(text, node);
  EXPECT_TRUE(r.ok) << r.reason << " at " << r.stop << " in:" << text;
  return SpecFromNode(node);
}

// --- Writing -------------------------------------------------------------------

TEST(ValueTextTest, WritesTheDocumentedExampleExactly) {
  const auto root = NodeFromSpec(ExampleRoot());
  // A newline goes in front of each line instead of after it, so the text begins with one and ends
  // right at the closing brace.
  EXPECT_EQ(ValueTableText(*root),
            "\ngroup Root = {"
            "\n    float Height = 12.500000"
            "\n    string Class = \"CInstance\""
            "\n    bool Visible = false"
            "\n}");
}

TEST(ValueTextTest, WritesEachKindsValue) {
  struct Case {
    S spec;
    const char* expected;
  };
  // The smallest int is spelled as a subtraction because 2147483648 does not fit an int literal.
  // 1e-7f comes out as 0.000000, since only six decimals are kept. A none entry keeps the blank
  // after its equals sign, and an empty group still puts its closing brace on a line of its own.
  const Case cases[] = {
      {S::Bool("B", true), "\nbool B = true"},
      {S::Bool("B", false), "\nbool B = false"},
      {S::Int("I", 0), "\nint I = 0"},
      {S::Int("I", -2147483647 - 1), "\nint I = -2147483648"},
      {S::Int("I", 2147483647), "\nint I = 2147483647"},
      {S::Float("F", 0.0f), "\nfloat F = 0.000000"},
      {S::Float("F", -1.25f), "\nfloat F = -1.250000"},
      {S::Float("F", 1.0f / 3.0f), "\nfloat F = 0.333333"},
      {S::Float("F", 1e-7f), "\nfloat F = 0.000000"},
      {S::Float("F", 16777216.0f), "\nfloat F = 16777216.000000"},
      {S::Float("F", std::numeric_limits<float>::infinity()), "\nfloat F = inf"},
      {S::String("S", ""), "\nstring S = \"\""},
      {S::String("S", "two words"), "\nstring S = \"two words\""},
      {S::None("N"), "\nnone N = "},
      {S::Group("G"), "\ngroup G = {\n}"},
  };
  for (const Case& c : cases) {
    const auto node = NodeFromSpec(c.spec);
    EXPECT_EQ(ValueTableText(*node), c.expected) << ToString(c.spec);
  }
}

TEST(ValueTextTest, BoolCellOtherThanOneIsTrue) {
  S spec = S::Bool("B", true);
  // Sets the cell directly, because S::Bool takes only true or false. The writer must spell 7 as
  // true and not print the number.
  spec.value = 7;
  EXPECT_EQ(ValueTableText(*NodeFromSpec(spec)), "\nbool B = true");
}

TEST(ValueTextTest, DamagedKindsAreWrittenAsNoValue) {
  S spec = S::Int("Odd", 5);
  // An unknown kind falls back to the none form: the name is kept, while the 5 stored in the cell
  // does not appear.
  spec.kind = -3;
  EXPECT_EQ(ValueTableText(*NodeFromSpec(spec)), "\nnone Odd = ");
}

TEST(ValueTextTest, LineNumbersAndDepth) {
  auto root = NodeFromSpec(S::Group("G", {S::Int("A", 1), S::Group("H", {S::Bool("B", true)})}));
  // Row numbers are right-aligned in six columns, ahead of the four blanks per level: 12 gets four
  // blanks in front, 123456 fills the column, and -1 is printed like any other number. Closing
  // braces get the indentation but no number column, so the last brace stands at the very start of
  // its line.
  root->rowIndex = 12;
  root->children[0]->rowIndex = 3;
  root->children[1]->rowIndex = 123456;
  root->children[1]->children[0]->rowIndex = -1;
  EXPECT_EQ(ValueText(*root, true, 0),
            "\n    12group G = {"
            "\n     3    int A = 1"
            "\n123456    group H = {"
            "\n    -1        bool B = true"
            "\n    }"
            "\n}");
  // The last argument is the level the node itself starts at, not a limit. At 2 the group is
  // indented by 8 blanks, its child by 12, and the closing brace by 8 again.
  EXPECT_EQ(ValueText(*root->children[1], false, 2),
            "\n        group H = {"
            "\n            bool B = true"
            "\n        }");
}

TEST(ValueTextTest, AppendKeepsWhatIsThere) {
  const auto node = NodeFromSpec(S::Int("A", 4));
  std::string out = "head";
  AppendValueText(out, *node, false, 1);
  EXPECT_EQ(out, "head\n    int A = 4");
}

TEST(ValueTextTest, FloatsUseAPointWhateverTheLocale) {
  const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  // With a null name setlocale only reports the current locale. The text it points to may be
  // overwritten by later calls, so it is copied before the loop changes anything.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  for (const char* name : locales) {
    // A locale that is not installed yields null and leaves the current one in place, so the loop
    // moves on until it finds one whose decimal point is a comma.
    if (std::setlocale(LC_NUMERIC, name) &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      comma = true;
      break;
    }
  }
  // Both the writing and the parsing run while the chosen locale is active, so a comma in either
  // direction would show up in the checks below.
  const std::string text = ValueTableText(*NodeFromSpec(S::Float("F", 2.5f)));
  ValueNode back;
  const bool ok = ParseValueNode(text, back).ok;
  // The locale belongs to the whole process, so it is put back before the checks and before the
  // skip, which leaves the function.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(text, "\nfloat F = 2.500000");
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.FloatValue(), 2.5f);
  // The checks above have run by now even without a comma locale. The skip only records that the
  // interesting case was not exercised.
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

// --- Round trips -------------------------------------------------------------------

TEST(ValueTextTest, TreesReadBackAsWritten) {
  // The floats here are exact in six decimals, so whole trees can be compared for equality. The
  // last tree puts a percent sign, backslashes, braces and an equals sign inside names and
  // strings, which must pass through as plain characters.
  const S trees[] = {
      ExampleRoot(),
      S::Group("Empty"),
      S::Group("Nest", {S::Group("A", {S::Group("B", {S::Int("Deep", -9)}), S::String("T", "")}),
                        S::Float("After", -0.5f), S::None("Nothing"), S::Bool("On", true)}),
      S::Group("Names", {S::Int("_Model%d", 1), S::String("Path", "data\\models\\x.grf"),
                         S::String("Punct", "a=b {c} 'd'")}),
  };
  for (const S& tree : trees) {
    const std::string text = ValueTableText(*NodeFromSpec(tree));
    EXPECT_EQ(ParseOk(text), tree) << text;
  }
}

TEST(ValueTextTest, FloatsReadBackRoundedToSixDecimals) {
  const float values[] = {1.0f / 3.0f, 123.456789f, -0.0000004f, 1e10f};
  for (float f : values) {
    const std::string text = ValueTableText(*NodeFromSpec(S::Float("F", f)));
    ValueNode back;
    ASSERT_TRUE(ParseValueNode(text, back).ok) << text;
    char six[64];
    // The expected value goes through the same six decimals as the text. 1/3 becomes 0.333333,
    // which reads back as a slightly different float, so comparing with f itself would fail.
    // -0.0000004 becomes -0.000000, and the negative zero still compares equal to zero.
    std::snprintf(six, sizeof six, "%.6f", static_cast<double>(f));
    EXPECT_EQ(back.FloatValue(), std::strtof(six, nullptr)) << text;
  }
}

TEST(ValueTextTest, NotANumberReadsBack) {
  const std::string text =
      ValueTableText(*NodeFromSpec(S::Float("F", std::numeric_limits<float>::quiet_NaN())));
  ValueNode back;
  ASSERT_TRUE(ParseValueNode(text, back).ok) << text;
  // NaN is unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(back.FloatValue()));
}

TEST(ValueTextTest, ParsedNodesCarryNoRows) {
  ValueNode node;
  ASSERT_TRUE(ParseValueNode("group G = { int A = 1 }", node).ok);
  // The text form carries neither a row nor a save counter, so parsing leaves both at -1, in the
  // root and in nested nodes alike.
  EXPECT_EQ(node.rowIndex, -1);
  EXPECT_EQ(node.saveCounter, -1);
  ASSERT_EQ(node.children.size(), 1u);
  EXPECT_EQ(node.children[0]->rowIndex, -1);
  EXPECT_EQ(node.children[0]->saveCounter, -1);
}

// --- The grammar's freedoms ------------------------------------------------------------

TEST(ValueTextTest, AcceptedSpellings) {
  struct Case {
    const char* text;
    S expected;
  };
  // Keywords and bool values ignore case, while names keep theirs. Blanks around the equals sign
  // are optional, and tabs and carriage returns count as blanks. The opening brace may be left
  // out, the end of the text closes every open group, and words after the root's closing brace are
  // ignored. A none entry takes no value, so the brace after it closes the group.
  const Case cases[] = {
      {"GROUP Root = {\n}", S::Group("Root")},
      {"group Root = {\r\n    Int A = 1\r\n    BOOL B = TRUE\r\n}",
       S::Group("Root", {S::Int("A", 1), S::Bool("B", true)})},
      {"group G = { int A=5 }", S::Group("G", {S::Int("A", 5)})},
      {"group G = { int A =5 }", S::Group("G", {S::Int("A", 5)})},
      {"group G = { string S = \"\" }", S::Group("G", {S::String("S", "")})},
      {"group G = {\n    int A = 1\n", S::Group("G", {S::Int("A", 1)})},
      {"group G = {\n    group H = {\n        int A = 1",
       S::Group("G", {S::Group("H", {S::Int("A", 1)})})},
      {"group G = int A = 1 }", S::Group("G", {S::Int("A", 1)})},
      {"group G = {\tfloat F =\t+1.5\n}", S::Group("G", {S::Float("F", 1.5f)})},
      {"group G = { float F = 1e3 float E = .25 float D = -2. }",
       S::Group("G", {S::Float("F", 1000.0f), S::Float("E", 0.25f), S::Float("D", -2.0f)})},
      {"group G = { int A = +7 int B = -7 }", S::Group("G", {S::Int("A", 7), S::Int("B", -7)})},
      {"group G = { none N = }", S::Group("G", {S::None("N")})},
      {"group G = { int A = 1 }trailing words", S::Group("G", {S::Int("A", 1)})},
      {"int Lone = 3", S::Int("Lone", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseOk(c.text), c.expected) << c.text;
}

TEST(ValueTextTest, LongWordsAreReadWhole) {
  // The name and the string have different lengths, and both must come back in full rather than
  // cut at some buffer size.
  const std::string name(300, 'n');
  const std::string text(500, 't');
  const S tree = S::Group("G", {S::String(name, text)});
  EXPECT_EQ(ParseOk(ValueTableText(*NodeFromSpec(tree))), tree);
}

TEST(ValueTextTest, SuccessStopsAfterTheNode) {
  const std::string text = "group G = { int A = 1 } rest";
  ValueNode node;
  const ValueParse r = ParseValueNode(text, node);
  ASSERT_TRUE(r.ok);
  // The stop is one past the closing brace, here 23, with the blank that follows left unread.
  EXPECT_EQ(r.stop, text.find(" rest"));
}

// --- Failures and where they stop ------------------------------------------------------------

TEST(ValueTextTest, FailuresStopAtTheFault) {
  struct Case {
    std::string text;
    std::string at;  // the failure point is the first occurrence of this
    bool atEnd;      // ... or the end of the text
  };
  // Each marker is long enough that its first occurrence is the fault: "= 1" skips the equals sign
  // after G, and "\n}" skips the newline after the opening brace. A number out of range stops at
  // its first character, but 1.5 stops at ".5", because 1 is already a complete int. An open group
  // may end with the text, but a declaration or string cut short may not.
  const Case cases[] = {
      {"group Root = {\n    int Count = 1.5\n}", ".5", false},
      {"group G = {\n    bool B = yes\n}", "yes", false},
      {"group G = {\n    int A = abc\n}", "abc", false},
      {"group G = {\n    int A = 3000000000\n}", "3000000000", false},
      {"group G = {\n    int A = +-3\n}", "+-3", false},
      {"group G = {\n    float F = x1\n}", "x1", false},
      {"group G = {\n    float F = 1e999\n}", "1e999", false},
      {"group G = {\n    thing A = 1\n}", "thing", false},
      {"group G = {\n    int A 1\n}", "1\n}", false},
      {"group G = {\n    int = 1\n}", "= 1", false},
      {"group G = {\n    string S = abc\"\n}", "abc", false},
      {"group G = {\n    string S = \"a\tb\"\n}", "\tb", false},
      {"group G = {\n    string S = \"abc\n}", "\n}", false},
      {"group G = {\n    string S = \"abc", "", true},
      {"group G = {\n    int A =", "", true},
      {"group G = {\n    int A", "", true},
      {"group G", "", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    ValueNode node;
    const ValueParse r = ParseValueNode(c.text, node);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_FALSE(r.reason.empty()) << c.text;
    const size_t expected = c.atEnd ? c.text.size() : c.text.find(c.at);
    EXPECT_EQ(r.stop, expected) << c.text << " / " << r.reason;
  }
}

TEST(ValueTextTest, DeepNestingFailsWithoutExhaustingTheStack) {
  std::string text;
  // None of the groups is closed, which the grammar allows at the end of the text, so depth is the
  // only thing that can fail here.
  for (int i = 0; i < 5000; ++i) text += "group G = {\n";
  ValueNode node;
  const ValueParse r = ParseValueNode(text, node);
  EXPECT_FALSE(r.ok);
  // The first group too deep is the one at depth kMaxValueDepth + 1.
  const size_t line = std::strlen("group G = {\n");
  EXPECT_EQ(r.stop, line * (kMaxValueDepth + 1));
}

TEST(ValueTextTest, NestingUpToTheLimitIsRead) {
  std::string text;
  // The root is at depth 0, so the inclusive bound gives kMaxValueDepth + 1 groups, the deepest
  // exactly at the limit.
  for (int i = 0; i <= kMaxValueDepth; ++i) text += "group G = {\n";
  ValueNode node;
  EXPECT_TRUE(ParseValueNode(text, node).ok);
  // ... and written back at the same depth.
  const std::string written = ValueTableText(node);
  ValueNode again;
  EXPECT_TRUE(ParseValueNode(written, again).ok);
}

// A name or a string a byte longer than a node's text holds fails the parse
// where it begins, with the reason, instead of throwing or wrapping its size
// (the texts cost a few pages: one buffer mapped many times).
TEST(ValueTextTest, NamesAndStringsTooLongForANodeFailWhereTheyBegin) {
  // Before :: the lookup passes over functions, so this names the type ValueText and not the
  // function called in other tests.
  const size_t longer = ::qe::ValueText::kMaxSize + 1;
  struct Case {
    const char* label;
    std::string before;
    std::string after;
    size_t stop;
    const char* reason;
  };
  // "string " is 7 characters long, so the name begins at 7. The string's text begins at 12, just
  // after its opening quote.
  const Case cases[] = {
      {"a name", "string ", " = \"x\"", 7, "name too long"},
      {"a string", "string S = \"", "\"", 12, "string too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RepeatedBytes text(c.before, 'a', longer, c.after);
    ASSERT_NE(text.data(), nullptr);
    ValueNode node;
    const ValueParse r = ParseValueNode(text.view(), node);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.stop, c.stop);
    EXPECT_EQ(r.reason, c.reason);
  }
}

// Damaged texts (each byte of a valid text replaced by characters that
// matter to the grammar, and every cut of it) fail or succeed cleanly, with
// the stop inside the text.
TEST(ValueTextTest, DamagedTextsStopInsideTheText) {
  const std::string good = ValueTableText(*NodeFromSpec(
      S::Group("G", {S::Int("A", -5), S::Group("H", {S::String("S", "x y"), S::Float("F", 2.5f)}),
                     S::Bool("B", true)})));
  // The zero byte is an element of its own, not a terminator. The text is a std::string with a
  // known size, so the parser meets the zero as an ordinary character in the middle.
  const char replacements[] = {'{', '}', '"', '=', ' ', '\n', '\t', '.', '-', '+', 'e', '\0'};
  size_t failures = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    for (char r : replacements) {
      std::string text = good;
      text[i] = r;
      ValueNode node;
      const ValueParse p = ParseValueNode(text, node);
      EXPECT_LE(p.stop, text.size()) << text;
      // A reason is present exactly when the parse failed, so callers may test either one.
      EXPECT_EQ(p.ok, p.reason.empty()) << text;
      if (!p.ok) ++failures;
    }
    ValueNode node;
    // Cuts the valid text to its first i bytes, from empty up to one byte short of whole. Only the
    // stop is checked, since some cuts are still valid, such as one that loses just the last
    // brace.
    EXPECT_LE(ParseValueNode(std::string_view(good).substr(0, i), node).stop, i);
  }
  // Guards the loop itself: if no replacement ever failed, the checks on failed parses would have
  // proved nothing.
  EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace qe
