// The selection's rules: replace and Ctrl-toggle picks, rectangle picks,
// name families with Shift and Alt, the primary's repair, removal on
// deletion, the console summary texts, the V and B display modes and the
// Select subobjects command.

#include "edit/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/value_table_builder.h"
#include "edit/create_delete.h"
#include "edit/subobjects.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/mesh_builder.h"
#include "support/value_trees.h"

namespace qe {
namespace {

// Template number passed to ModelessCreated to count console creations, so a test can tell a
// console that never opened (0) from one opened once.
constexpr int kConsoleTemplate = 102;

// "\n" as the console shows it.
std::string Console(const std::string& text) {
  // A character-by-character copy with one substitution: "a\n\nb" becomes "a\r\n\r\nb". Pass raw
  // text here, since an existing "\r\n" would come out as "\r\r\n".
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

// Where the fixture records the edit mode switches the selection asks for.
std::vector<bool>* gModeSwitches = nullptr;

// The instance list, the selection and its seams are shared state that outlives a test, so both
// SetUp and TearDown put them back. A test may therefore leave hooks installed or members selected
// without affecting the next one.
class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneInstances().Clear();
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    gModeSwitches = &modeSwitches_;
    // Installed after the seams were reset above, because a later reset would drop it. The hook
    // reaches the vector through the global pointer and stores its skip argument, so the vector's
    // size is the number of switches asked for.
    TheSelectionSeams().enterSelectMode = [](bool skip) { gModeSwitches->push_back(skip); };
    mesh_ = MakeCubeMesh(1.0f, "cube");
  }

  void TearDown() override {
    // The links were built over the scene list and are bound as the current ones. They are emptied
    // and unbound while both still exist, so nothing current points at them once the fixture is
    // destroyed.
    if (links_) {
      links_->Reset();
      UnbindSubobjectLinks(links_.get());
    }
    ConsoleDestroy();
    // The selection holds plain pointers to listed instances, so it is emptied before the list is
    // cleared below. The mesh the instances point at is a fixture member and goes last of all.
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    SceneInstances().Clear();
  }

  // Instances in the scene list, in the order given.
  void AddInstances(const std::vector<std::string>& names, Mesh* mesh = nullptr) {
    // Use distinct names within a test: a repeated name still adds an instance, but the map entry
    // is overwritten and I() then finds the later one.
    for (const std::string& name : names) {
      Instance* instance = NewInstance();
      instance->name = name;
      instance->mesh = mesh ? mesh : mesh_.get();
      // Taken after NewInstance has grown the list, so the first instance gets 0, the second 1,
      // matching its list position.
      instance->index = static_cast<int32_t>(SceneInstances().Size() - 1);
      byName_[name] = instance;
    }
  }

  // Null unless a test builds links; TearDown uses that to decide whether there is anything to
  // unbind.
  std::unique_ptr<SubobjectLinks> links_;

  // Gives null for a name that was not added. The case tables rely on this: an empty primary or
  // hit name turns into a null instance.
  Instance* I(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }

  // Keeps the given order. An unknown name yields a null entry instead of being skipped, so a
  // misspelt name is not silently lost.
  std::vector<Instance*> All(const std::vector<std::string>& names) const {
    std::vector<Instance*> out;
    for (const std::string& n : names) out.push_back(I(n));
    return out;
  }

  // Names of the members, sorted (member order is by identity).
  std::vector<std::string> MemberNames() const {
    std::vector<std::string> names;
    for (Instance* m : TheSelection().members) names.push_back(m->name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes the fields directly instead of going through the selection's operations, so the setup
  // itself asks for no mode switch or console text. It can also build states that need repair,
  // such as a primary that is not a member.
  void Select(const std::vector<std::string>& names, const std::string& primary, int face) {
    Selection& s = TheSelection();
    s.members.clear();
    for (const std::string& n : names) s.members.insert(I(n));
    s.primary = I(primary);
    s.pickedFace = face;
  }

  // A fixture member, so it still exists when TearDown destroys the console.
  ScriptedPlatform platform_;
  // Owns the mesh that instances get by default; they hold a plain pointer to it.
  std::unique_ptr<Mesh> mesh_;
  std::map<std::string, Instance*> byName_;
  std::vector<bool> modeSwitches_;
};

// --- Release rules (table) ------------------------------------------------------

struct ReleaseCase {
  const char* what;
  // Before.
  std::vector<std::string> members;
  // Empty means no primary before the release.
  std::string primary;
  int face;
  // The release.
  bool pending;
  // Press and release points. They are compared when a press is pending: a difference of one pixel
  // on either axis makes the release a rectangle, equal points make it a click.
  int pressX, pressY, x, y;
  bool ctrl, shift, alt;
  // What the picks find.
  std::string pointHit;  // empty: nothing
  // Written to the picker's output even on a miss, which is why a plain click on nothing ends with
  // face 0 and not with the face held before.
  int pointFace;
  std::vector<std::string> areaHits;
  // After.
  std::vector<std::string> expectMembers;  // sorted
  std::string expectPrimary;               // empty: none
  // In these cases a plain click takes the picker's face, a plain rectangle gives 0, and Ctrl
  // leaves the earlier face alone.
  int expectFace;
  const char* expectPick;  // "point" or "area"
  // True in the Ctrl cases and false in the others.
  bool expectSkip;         // the edit mode switch's skip-if-same
};

TEST_F(SelectionTest, ReleaseRules) {
  // The last case traces the toggle rule: B and C are selected with C primary, and the rectangle
  // finds A and B. A is not a member, so it enters and becomes primary; B is one, so it leaves.
  // That gives A and C, with face 6 kept.
  const std::vector<ReleaseCase> cases = {
      {"click replaces the selection",
       {"B", "C"},
       "B",
       -1,
       true,
       5,
       5,
       5,
       5,
       false,
       false,
       false,
       "A",
       7,
       {},
       {"A"},
       "A",
       7,
       "point",
       false},
      {"click on nothing clears",
       {"A", "B"},
       "A",
       3,
       true,
       5,
       5,
       5,
       5,
       false,
       false,
       false,
       "",
       0,
       {},
       {},
       "",
       0,
       "point",
       false},
      {"ctrl click on nothing changes nothing",
       {"A", "B"},
       "A",
       3,
       true,
       5,
       5,
       5,
       5,
       true,
       false,
       false,
       "",
       0,
       {},
       {"A", "B"},
       "A",
       3,
       "point",
       true},
      {"ctrl click adds and makes primary",
       {"A", "B"},
       "A",
       3,
       true,
       5,
       5,
       5,
       5,
       true,
       false,
       false,
       "C",
       9,
       {},
       {"A", "B", "C"},
       "C",
       3,
       "point",
       true},
      {"ctrl click on the only member empties",
       {"A"},
       "A",
       2,
       true,
       5,
       5,
       5,
       5,
       true,
       false,
       false,
       "A",
       2,
       {},
       {},
       "",
       2,
       "point",
       true},
      {"one pixel drag is a rectangle",
       {"C"},
       "C",
       4,
       true,
       10,
       10,
       11,
       10,
       false,
       false,
       false,
       "C",
       4,
       {"A", "B"},
       {"A", "B"},
       "A",
       0,
       "area",
       false},
      {"vertical one pixel drag too",
       {},
       "",
       -1,
       true,
       10,
       10,
       10,
       9,
       false,
       false,
       false,
       "",
       0,
       {"B"},
       {"B"},
       "B",
       0,
       "area",
       false},
      {"rectangle with nothing inside clears",
       {"A"},
       "A",
       1,
       true,
       1,
       1,
       50,
       50,
       false,
       false,
       false,
       "",
       0,
       {},
       {},
       "",
       0,
       "area",
       false},
      {"no pending press is a point pick",
       {},
       "",
       -1,
       false,
       10,
       10,
       40,
       40,
       false,
       false,
       false,
       "B",
       5,
       {"A"},
       {"B"},
       "B",
       5,
       "point",
       false},
      {"ctrl rectangle toggles each",
       {"B", "C"},
       "C",
       6,
       true,
       0,
       0,
       20,
       20,
       true,
       false,
       false,
       "",
       0,
       {"A", "B"},
       {"A", "C"},
       "A",
       6,
       "area",
       true},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases run inside one test, so the scene is rebuilt for each. The name map must be
    // emptied along with the list, as its pointers refer to the old instances, and the recorded
    // switches are cleared so the count below covers a single release.
    SceneInstances().Clear();
    byName_.clear();
    AddInstances({"A", "B", "C"});
    Select(c.members, c.primary, c.face);
    modeSwitches_.clear();

    // The pickers append to this instead of assigning, so running both, or one of them twice,
    // gives a text such as "pointarea" and fails the comparison.
    std::string called;
    int areaArgs[4] = {0, 0, 0, 0};
    SelectionPickers pickers;
    pickers.point = [&](int x, int y, Instance*& hit, int& face) {
      called += "point";
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      // An empty hit name gives null here, and the picker then returns false to report a miss.
      hit = I(c.pointHit);
      face = c.pointFace;
      return hit != nullptr;
    };
    pickers.area = [&](int x1, int y1, int x2, int y2, std::vector<Instance*>& hits) {
      called += "area";
      // Stored now and checked after the release. The corners are expected as press then release,
      // not sorted: the vertical drag passes y1 = 10 and y2 = 9.
      areaArgs[0] = x1, areaArgs[1] = y1, areaArgs[2] = x2, areaArgs[3] = y2;
      for (Instance* i : All(c.areaHits)) hits.push_back(i);
    };
    SelectionClick click;
    click.pressPending = c.pending;
    click.pressX = c.pressX;
    click.pressY = c.pressY;
    click.x = c.x;
    click.y = c.y;
    click.ctrl = c.ctrl;
    click.shift = c.shift;
    click.alt = c.alt;
    TheSelection().MouseRelease(click, pickers, Level().instances);

    EXPECT_EQ(called, c.expectPick);
    if (called == "area") {
      EXPECT_EQ(areaArgs[0], c.pressX);
      EXPECT_EQ(areaArgs[1], c.pressY);
      EXPECT_EQ(areaArgs[2], c.x);
      EXPECT_EQ(areaArgs[3], c.y);
    }
    EXPECT_EQ(MemberNames(), c.expectMembers);
    EXPECT_EQ(TheSelection().primary, I(c.expectPrimary));
    EXPECT_EQ(TheSelection().pickedFace, c.expectFace);
    // One switch is expected per release, even when nothing was hit. The ASSERT stops the test
    // before element 0 of an empty vector could be read.
    ASSERT_EQ(modeSwitches_.size(), 1u);
    EXPECT_EQ(modeSwitches_[0], c.expectSkip);
  }
}

TEST_F(SelectionTest, CtrlClickOnPrimaryMakesFirstRemainingMemberPrimary) {
  AddInstances({"A", "B", "C"});
  Select({"A", "B", "C"}, "B", 5);
  SelectionPickers pickers;
  pickers.point = [&](int, int, Instance*& hit, int& face) {
    hit = I("B");
    face = 5;
    return true;
  };
  SelectionClick click;
  click.ctrl = true;
  TheSelection().MouseRelease(click, pickers, Level().instances);
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"A", "C"}));
  // Members are ordered by address, not by name or list position, so the first one left may be A
  // or C. The expectation is computed the same way.
  const Instance* first = std::min(I("A"), I("C"));
  EXPECT_EQ(TheSelection().primary, first);
  // The picker reported face 5, but that face was on B, which has just left the selection, so no
  // face remains picked.
  EXPECT_EQ(TheSelection().pickedFace, -1);
}

TEST_F(SelectionTest, EmptyPickersFindNothing) {
  AddInstances({"A"});
  Select({"A"}, "A", 1);
  SelectionClick click;
  // With neither picker set the release counts as a miss, and without Ctrl a miss clears the
  // selection.
  TheSelection().MouseRelease(click, SelectionPickers(), Level().instances);
  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_EQ(TheSelection().primary, nullptr);
}

// --- Name families ----------------------------------------------------------------

struct StemCase {
  const char* name;
  // The first flag drops the part from the last hyphen on; the second strips digits from the end
  // of what stands before that hyphen.
  bool suffixFree, stripDigits;
  bool ok;
  // Both output texts are checked even when the result is false: "-03" without the first flag has
  // no stem but still reports its suffix "-03".
  const char* prefix;
  const char* suffix;
};

TEST(NameFamilyStemTest, Table) {
  // With both parts wanted, "Tree12-03" splits into "Tree12" and "-03"; stripping digits leaves
  // "Tree". Stripping stops at the first character, so "12-03" and "123" both give "1" and not an
  // empty stem. "a-b-c" is cut at its last hyphen. A name with nothing before the hyphen, or an
  // empty one, is refused.
  const StemCase cases[] = {
      {"Tree12-03", true, false, true, "Tree12", ""},
      {"Tree12-03", false, true, true, "Tree", "-03"},
      {"Tree12-03", true, true, true, "Tree", ""},
      {"Tree12-03", false, false, true, "Tree12", "-03"},
      {"Rock", true, false, true, "Rock", ""},
      {"Rock", false, true, true, "Rock", ""},
      {"12-03", false, true, true, "1", "-03"},
      {"123", false, true, true, "1", ""},
      {"-03", true, false, false, "", ""},
      {"-03", false, true, false, "", "-03"},
      {"a-b-c", true, false, true, "a-b", ""},
      {"", true, true, false, "", ""},
  };
  for (const StemCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prefix, suffix;
    EXPECT_EQ(NameFamilyStem(c.name, c.suffixFree, c.stripDigits, prefix, suffix), c.ok);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(suffix, c.suffix);
  }
}

TEST_F(SelectionTest, NameFamiliesInListOrder) {
  AddInstances({"Tree12-07", "Tree12-03", "Tree123-01", "Tree-03", "Tree5-03", "Bush12-03",
                "Tree12", "-03", "Tre"});
  // Keeps the order of the result, unlike MemberNames, because list order is part of what is
  // checked here.
  auto names = [](const std::vector<Instance*>& list) {
    std::vector<std::string> out;
    for (Instance* i : list) out.push_back(i->name);
    return out;
  };
  const Instance& tree = *I("Tree12-03");
  // The stem is "Tree12" and the suffix is free, so it works as a prefix: "Tree123-01" belongs,
  // and so does "Tree12", which has no suffix. "Tree-03" lacks the 12.
  EXPECT_EQ(names(NameFamily(SceneInstances(), tree, true, false)),
            (std::vector<std::string>{"Tree12-07", "Tree12-03", "Tree123-01", "Tree12"}));
  // Stem "Tree" with the suffix fixed to "-03": "Tree12-07" and "Tree12" drop out because of their
  // endings, "Bush12-03" because of its start.
  EXPECT_EQ(names(NameFamily(SceneInstances(), tree, false, true)),
            (std::vector<std::string>{"Tree12-03", "Tree-03", "Tree5-03"}));
  // With both flags, starting with "Tree" is enough; "Tre" is too short to match.
  EXPECT_EQ(names(NameFamily(SceneInstances(), tree, true, true)),
            (std::vector<std::string>{"Tree12-07", "Tree12-03", "Tree123-01", "Tree-03", "Tree5-03",
                                      "Tree12"}));
  // An empty stem selects nothing, not even the instance itself.
  EXPECT_TRUE(NameFamily(SceneInstances(), *I("-03"), true, false).empty());
}

TEST_F(SelectionTest, ShiftAndAltClickSelectFamilies) {
  AddInstances({"Rock", "Rock2-01", "Rockery", "Stone", "1-03", "12-03", "15-04", "2-03"});
  struct Case {
    const char* clicked;
    bool shift, alt;
    std::vector<std::string> expect;
  };
  // Shift frees the suffix and Alt strips the digits. Alt on "12-03" looks for stem "1" with
  // suffix "-03", which takes "1-03" but neither "15-04" nor "2-03"; Shift looks for "12" and
  // finds the clicked instance alone. Alt on "Rock" has no suffix to hold to, so "Rock2-01"
  // matches too.
  const Case cases[] = {
      {"Rock", true, false, {"Rock", "Rock2-01", "Rockery"}},
      {"Rock", false, true, {"Rock", "Rock2-01", "Rockery"}},
      {"12-03", false, true, {"1-03", "12-03"}},
      {"12-03", true, false, {"12-03"}},
      {"Stone", true, true, {"Stone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicked);
    SelectionPickers pickers;
    pickers.point = [&](int, int, Instance*& hit, int& face) {
      hit = I(c.clicked);
      face = 4;
      return true;
    };
    SelectionClick click;
    click.shift = c.shift;
    click.alt = c.alt;
    // The selection is not reset between cases: without Ctrl each click replaces what the previous
    // one selected.
    TheSelection().MouseRelease(click, pickers, Level().instances);
    // A copy is sorted for the member check, because the case's own order is still needed below to
    // name the expected primary.
    std::vector<std::string> expect = c.expect;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(MemberNames(), expect);
    // The list's first entry (in instance-list order) becomes the primary.
    EXPECT_EQ(TheSelection().primary, I(c.expect.front()));
    // The face comes from the pick even when the primary is another instance: Alt on "12-03" makes
    // "1-03" primary and still keeps face 4.
    EXPECT_EQ(TheSelection().pickedFace, 4);
  }
}

TEST_F(SelectionTest, ShiftWithSeveralHitsKeepsTheHits) {
  AddInstances({"Rock-01", "Rock-02", "Rock-03"});
  SelectionPickers pickers;
  pickers.area = [&](int, int, int, int, std::vector<Instance*>& hits) {
    hits.push_back(I("Rock-01"));
    hits.push_back(I("Rock-02"));
  };
  SelectionClick click;
  click.pressPending = true;
  // Moving x alone away from the press point turns the release into a rectangle pick.
  click.x = 30;
  click.shift = true;
  TheSelection().MouseRelease(click, pickers, Level().instances);
  // "Rock-03" shares the stem and stays out: with two hits, Shift does not widen the selection to
  // the family.
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Rock-01", "Rock-02"}));
}

// --- Plain operations ------------------------------------------------------------------

TEST_F(SelectionTest, SelectOnlyAndAdd) {
  AddInstances({"A", "B", "C"});
  Selection& s = TheSelection();
  // A face is set beforehand so that its reset to -1 by SelectOnly can be seen.
  s.pickedFace = 8;
  s.SelectOnly(I("A"));
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(s.primary, I("A"));
  EXPECT_EQ(s.pickedFace, -1);

  // The second argument asks for the added instance to become primary. With false an existing
  // primary stays, here A.
  s.AddToSelection(I("B"), false);
  EXPECT_EQ(s.primary, I("A"));
  s.AddToSelection(I("C"), true);
  EXPECT_EQ(s.primary, I("C"));
  s.AddToSelection(I("C"), false);  // no duplicates
  EXPECT_EQ(s.Count(), 3u);
  const std::vector<Instance*> list = s.List();
  EXPECT_EQ(list.size(), 3u);
  // The list comes out in address order, the same order First uses.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  EXPECT_EQ(s.First(), list.front());

  s.SelectOnly(nullptr);
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(s.primary, nullptr);

  // Without a primary the added instance becomes it.
  s.AddToSelection(I("B"), false);
  EXPECT_EQ(s.primary, I("B"));
  // None of the calls so far asked for the edit mode switch. The committed variant below does,
  // with skip set to true.
  EXPECT_TRUE(modeSwitches_.empty());

  s.SelectOnlyCommitted(I("A"));
  ASSERT_EQ(modeSwitches_.size(), 1u);
  EXPECT_TRUE(modeSwitches_[0]);
  EXPECT_EQ(s.primary, I("A"));
}

TEST_F(SelectionTest, RemoveOnDeletion) {
  AddInstances({"A", "B", "C"});
  Selection& s = TheSelection();
  Select({"A", "B", "C"}, "B", 4);
  s.RemoveOnDeletion(I("C"));
  EXPECT_EQ(s.primary, I("B"));  // not the primary: it stays
  EXPECT_FALSE(s.Contains(I("C")));
  EXPECT_EQ(s.pickedFace, 4);

  // Deleting the primary hands its place to the first remaining member and drops the picked face,
  // whereas deleting C above left both untouched.
  s.RemoveOnDeletion(I("B"));
  EXPECT_EQ(s.Count(), 1u);
  EXPECT_EQ(s.primary, s.First());
  EXPECT_NE(s.primary, I("B"));
  EXPECT_EQ(s.pickedFace, -1);

  s.RemoveOnDeletion(s.primary);
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(s.primary, nullptr);
  s.RemoveOnDeletion(I("A"));  // not a member: nothing happens
  EXPECT_TRUE(s.Empty());
}

TEST_F(SelectionTest, RefreshRepairsThePrimary) {
  AddInstances({"A", "B", "C"});
  Selection& s = TheSelection();
  // B is made primary without being a member, a state the refresh has to repair by taking the
  // first member and forgetting the face.
  Select({"A", "C"}, "B", 6);
  s.RefreshSelectionText();
  EXPECT_EQ(s.primary, s.First());
  EXPECT_EQ(s.pickedFace, -1);
  // A member primary is left alone.
  Select({"A", "C"}, "C", 6);
  s.RefreshSelectionText();
  EXPECT_EQ(s.primary, I("C"));
  EXPECT_EQ(s.pickedFace, 6);
}

// --- Console texts ------------------------------------------------------------------

TEST_F(SelectionTest, ClosedConsoleStaysClosed) {
  AddInstances({"A", "B"});
  TheSelection().SelectOnly(I("A"));
  TheSelection().AddToSelection(I("B"), false);
  TheSelection().SelectOnly(nullptr);
  // Selection changes alone must not create the console; they write to it when it is already open.
  EXPECT_EQ(platform_.ModelessCreated(kConsoleTemplate), 0);
}

TEST_F(SelectionTest, SummaryOfSeveralMembers) {
  AddInstances({"A", "B", "C"});
  // Opens the console first, since the selection writes no summary to a closed one. The other
  // console tests start the same way.
  ConsoleClear();
  Selection& s = TheSelection();
  s.SelectOnly(I("B"));
  s.AddToSelection(I("A"), false);
  s.AddToSelection(I("C"), false);
  std::string expect = "Selected 3 instances:\n";
  // The expected text is built by walking the members, because their order depends on addresses
  // and cannot be written out in advance.
  for (Instance* m : s.members) expect += "\n\"" + m->name + "\" instance of \"cube\"";
  EXPECT_EQ(platform_.ConsoleText(), Console(expect));
  // The text function returns plain "\n" line ends; the "\r\n" form appears in the console's copy.
  EXPECT_EQ(MultipleSelectionText(s), expect);
}

TEST_F(SelectionTest, SummaryListsFiftyAndCountsTheOthers) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) names.push_back("obj" + std::to_string(i));
  AddInstances(names);
  ConsoleClear();
  Selection& s = TheSelection();
  for (const std::string& n : names) s.Insert(I(n));
  s.RefreshSelectionText();

  std::string expect = "Selected 120 instances:\n";
  int listed = 0;
  for (Instance* m : s.members) {
    // The counter is compared before it is raised, so the loop stops at the 51st member after
    // adding 50 lines. With 120 members that leaves the 70 counted in the last line.
    if (listed++ == 50) break;
    expect += "\n\"" + m->name + "\" instance of \"cube\"";
  }
  expect += "\n + 70 others";
  EXPECT_EQ(platform_.ConsoleText(), Console(expect));
}

TEST_F(SelectionTest, EmptyClickShowsNoSelectionInAnOpenConsole) {
  AddInstances({"A"});
  ConsoleClear();
  Select({"A"}, "A", 1);
  SelectionClick click;
  TheSelection().MouseRelease(click, SelectionPickers(), Level().instances);
  EXPECT_EQ(platform_.ConsoleText(), "No selection");
}

TEST_F(SelectionTest, SingleMemberShowsValuesOrInformation) {
  AddInstances({"A", "B"});
  // Static so that the hook can reach it without a capture, and therefore cleared by hand, as it
  // would keep its entries if the test ran again in the same process.
  static std::vector<std::string> shown;
  shown.clear();
  TheSelectionSeams().showValues = [](Instance& i) {
    shown.push_back(i.name);
    ConsolePrint("values of %s", i.name.c_str());
  };
  ConsoleClear();
  Selection& s = TheSelection();
  s.SelectOnly(I("A"));
  EXPECT_EQ(shown, std::vector<std::string>{"A"});
  EXPECT_EQ(platform_.ConsoleText(), "values of A");

  // Key B: the information text, and it stays so for the next selection.
  ConsoleClear();
  // The reference texts are produced by WriteInfo itself, with the console cleared in between so
  // that each capture holds one instance's text.
  I("B")->WriteInfo();
  const std::string infoB = platform_.ConsoleText();
  ConsoleClear();
  I("A")->WriteInfo();
  const std::string infoA = platform_.ConsoleText();
  // If the two texts were equal, the comparisons below could not tell which instance was shown, so
  // the test stops here.
  ASSERT_NE(infoA, infoB);

  s.ShowInfoMode();
  EXPECT_EQ(s.displayMode, 'B');
  EXPECT_EQ(platform_.ConsoleText(), infoA);
  s.SelectOnly(I("B"));
  EXPECT_EQ(platform_.ConsoleText(), infoB);
  // Still one entry: while the information mode is on, selecting B does not call the values hook.
  EXPECT_EQ(shown.size(), 1u);

  // Key V / double click: back to the values.
  s.ShowValuesMode();
  EXPECT_EQ(s.displayMode, 'V');
  EXPECT_EQ(platform_.ConsoleText(), "values of B");
}

TEST_F(SelectionTest, ValuesModeWithoutValueEditorShowsInformation) {
  AddInstances({"A"});
  ConsoleClear();
  I("A")->WriteInfo();
  const std::string info = platform_.ConsoleText();
  ConsoleClear();
  TheSelection().SelectOnly(I("A"));
  // SetUp leaves the values hook unset, so the default mode falls back to the same text WriteInfo
  // gives.
  EXPECT_EQ(platform_.ConsoleText(), info);
}

TEST_F(SelectionTest, KeysWithoutSelection) {
  // V with no selection and no console: nothing opens.
  TheSelection().ShowValuesMode();
  EXPECT_EQ(platform_.ModelessCreated(kConsoleTemplate), 0);
  // B opens the console to say there is nothing.
  TheSelection().ShowInfoMode();
  EXPECT_EQ(platform_.ModelessCreated(kConsoleTemplate), 1);
  EXPECT_EQ(platform_.ConsoleText(), "No selection");
  // V with the console open rewrites it.
  ConsolePrint("stale");
  TheSelection().ShowValuesMode();
  // An exact comparison, so it also shows that the stale line was replaced and not added to.
  EXPECT_EQ(platform_.ConsoleText(), "No selection");
  // B again with the console open.
  ConsolePrint("stale");
  TheSelection().ShowInfoMode();
  EXPECT_EQ(platform_.ConsoleText(), "No selection");
}

TEST_F(SelectionTest, ValuesKeyOpensTheConsoleForAPrimary) {
  AddInstances({"A"});
  TheSelection().SelectOnly(I("A"));
  // Selecting leaves the console closed. The key pressed next is what opens it, in contrast to the
  // case without a selection, where it opens nothing.
  EXPECT_EQ(platform_.ModelessCreated(kConsoleTemplate), 0);
  TheSelection().ShowValuesMode();
  EXPECT_EQ(platform_.ModelessCreated(kConsoleTemplate), 1);
  EXPECT_NE(platform_.ConsoleText().find("\"A\""), std::string::npos);
}

// --- Select subobjects ----------------------------------------------------------------

TEST_F(SelectionTest, SelectSubobjectsNeedsOneMember) {
  AddInstances({"A", "B"});
  Select({"A", "B"}, "A", -1);
  TheSelection().SelectSubobjects(TheNameIndex(), TheSubobjectLinks());
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, "Please select a single object.");
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "QuorEd");
  EXPECT_EQ(platform_.MessageBoxes()[0].style, mb::Ok);
  // The refusal leaves the selection as it was.
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SelectionTest, SelectSubobjectsNeedsTheBaseInstance) {
  AddInstances({"A"});  // mesh "cube", no instance named so
  Select({"A"}, "A", -1);
  TheSelection().SelectSubobjects(TheNameIndex(), TheSubobjectLinks());
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, "ERROR: could not find base instance.");
  EXPECT_EQ(MemberNames(), std::vector<std::string>{"A"});
}

TEST_F(SelectionTest, SelectSubobjectsSelectsTheMainInstanceAndItsParts) {
  // All four share the mesh named "cube", and the base instance is the one bearing the mesh's
  // name. Starting from "part2" therefore leads to the instance "cube".
  AddInstances({"part1", "cube", "part2", "other"});
  const std::unique_ptr<ValueNode> values = NodeFromSpec(ValueSpec::Object(
      "CInstance", {ValueSpec::String("Model00", "part1"), ValueSpec::String("Model01", "part2")}));
  // The instance gets a plain pointer; the tree stays owned by the local above, which must live as
  // long as the pointer is used.
  I("cube")->values = values.get();
  // The cube carries both parts through the current sub-object links.
  links_ = std::make_unique<SubobjectLinks>(SceneInstances(),
                                            [this](const std::string& name) { return I(name); });
  BindSubobjectLinks(links_.get());
  // Run once names and values are in place, as the links are worked out from them; the parts are
  // found by name through the lambda given above.
  links_->RebuildAfterLoad();
  static std::vector<std::string> calls;
  calls.clear();
  TheSelectionSeams().centreOnSelection = [] { calls.push_back("centre"); };
  Select({"part2"}, "part2", 3);
  TheSelection().SelectSubobjects(TheNameIndex(), TheSubobjectLinks());
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"centre"}));
  // "other" has the same mesh but is not named in the value table, so it stays out.
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"cube", "part1", "part2"}));
  EXPECT_EQ(TheSelection().primary, I("cube"));
  EXPECT_EQ(TheSelection().pickedFace, -1);

  // Without a value table there is nothing to collect.
  I("cube")->values = nullptr;
  calls.clear();
  Select({"part1"}, "part1", 3);
  TheSelection().SelectSubobjects(TheNameIndex(), TheSubobjectLinks());
  EXPECT_EQ(calls, std::vector<std::string>{"centre"});
  EXPECT_EQ(MemberNames(), std::vector<std::string>{"cube"});
}

TEST_F(SelectionTest, SelectSubobjectsUsesTheNameIndex) {
  AddInstances({"A"});
  // An index that answers "cube" with A (and nothing else).
  InstanceList none;
  InstanceNameIndex index(none);
  // Add is ignored until the index is built, so Build comes first even though the list is empty.
  index.Build();
  index.Add("cube", I("A"));
  BindInstanceNameIndex(&index);
  Select({"A"}, "A", -1);
  TheSelection().SelectSubobjects(TheNameIndex(), TheSubobjectLinks());
  // The bound index is a local variable, so it is unbound before it goes out of scope.
  UnbindInstanceNameIndex(&index);
  // The lookup left the index with its single entry.
  EXPECT_EQ(index.Size(), 1u);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  EXPECT_EQ(TheSelection().primary, I("A"));
}

}  // namespace
}  // namespace qe
