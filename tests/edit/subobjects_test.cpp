// Sub-object links over small value trees: parts named by a main instance's
// values follow it, chains, magnets, joints, the "%d" name rule, value edits
// that move a link, and values that name the object itself or each other.
#include "edit/subobjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "demo/value_table_builder.h"
#include "edit/create_delete.h"
#include "edit/selection.h"
#include "edit/transform.h"
#include "edit/undo.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/value_trees.h"

namespace qe {
namespace {

using V = ValueSpec;

// --- Name rules -------------------------------------------------------------

struct NameCase {
  // The rule's side of the comparison: a fixed name, or one ending in "%d" that stands for digits.
  // The entry is the literal name it is tested against.
  const char* part;
  const char* entry;
  bool matches;
};

class PartNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PartNameTest, MatchesAsTheRuleSays) {
  const NameCase& c = GetParam();
  EXPECT_EQ(PartNameMatches(c.part, c.entry), c.matches) << c.part << " / " << c.entry;
}

// The digits must fill the rest of the entry and there must be at least one, so "Model00" and
// "Model123" match while "Model" and "Modelx" do not. Case and a leading underscore count. Without
// "%d" the whole name must be equal, which is why "DetailShadow1" fails against "DetailShadow".
INSTANTIATE_TEST_SUITE_P(
    Rules, PartNameTest,
    ::testing::Values(NameCase{"Model%d", "Model7", true}, NameCase{"Model%d", "Model00", true},
                      NameCase{"Model%d", "Model123", true}, NameCase{"Model%d", "Modelx", false},
                      NameCase{"Model%d", "Model", false}, NameCase{"Model%d", "model7", false},
                      NameCase{"Model%d", "_Model7", false}, NameCase{"_Model%d", "_Model7", true},
                      NameCase{"A%d", "A1", true}, NameCase{"A%d", "AB", false},
                      NameCase{"DetailShadow", "DetailShadow", true},
                      NameCase{"DetailShadow", "DetailShadow1", false},
                      NameCase{"Hand", "hand", false}, NameCase{"Barrel", "Barrel", true}));

struct JointCase {
  const char* name;
  bool joint;
};

class JointNameTest : public ::testing::TestWithParam<JointCase> {};

// The owner is fixed to "bridge", so each case varies just the candidate name.
TEST_P(JointNameTest, DollarJThenTheOwnerThenDigits) {
  EXPECT_EQ(IsJointName(GetParam().name, "bridge"), GetParam().joint) << GetParam().name;
}

// After "$J" and the owner nothing but digits may follow, and at least one. "$Jbridges1" fails
// because an "s" stands where the first digit should be, "$Jbridge-1" because a sign is not a
// digit, and "$Jbridge1x" because of what trails the number.
INSTANTIATE_TEST_SUITE_P(
    Rules, JointNameTest,
    ::testing::Values(JointCase{"$Jbridge0", true}, JointCase{"$Jbridge12", true},
                      JointCase{"$Jbridge", false}, JointCase{"$Jbridgex", false},
                      JointCase{"$Jbridge1x", false}, JointCase{"$Jbridge-1", false},
                      JointCase{"Jbridge1", false}, JointCase{"$Jbridges1", false}));

struct ClassCase {
  const char* className;
  const char* partName;  // one of its part names; empty: it has none
  // The exact size of the class's list, so adding or removing a part name for one of these classes
  // means changing its number here too.
  size_t count;
};

class ClassTableTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassTableTest, PartNamesByClass) {
  const ClassCase& c = GetParam();
  const std::vector<std::string>& names = PartNamesOfClass(c.className);
  EXPECT_EQ(names.size(), c.count);
  // An empty partName skips the search, leaving the count as the whole check for a class without
  // parts.
  if (*c.partName) {
    EXPECT_NE(std::find(names.begin(), names.end(), c.partName), names.end()) << c.partName;
  }
}

// The empty class has its own list, with "Model%d" where CInstance has "_Model%d". Class names are
// compared with case, so "cinstance" gets the same empty list as a class without parts.
INSTANTIATE_TEST_SUITE_P(
    Classes, ClassTableTest,
    ::testing::Values(ClassCase{"CInstance", "_Model%d", 6}, ClassCase{"", "Model%d", 6},
                      ClassCase{"CGun", "RecoilOrg", 6}, ClassCase{"CAnimal", "Tail", 4},
                      ClassCase{"Player", "Foot", 5}, ClassCase{"CTree", "", 0},
                      ClassCase{"cinstance", "", 0}));

// --- Links over a small scene -------------------------------------------------

class SubobjectTest : public ::testing::Test {
 protected:
  SubobjectTest()
      : links(list, [this](const std::string& name) -> Instance* {
          ++lookups;
          // A plain scan in list order: if two instances share a name, the earlier one is found. A
          // name nobody has gives null, which the chain test uses with its "Missing" entry.
          for (const auto& item : list.Items())
            if (item->name == name) return item.get();
          return nullptr;
        }) {}

  void SetUp() override {
    // The status bar is switched on because the magnet rebuild test reads back the texts shown
    // during a rebuild.
    platform.SetHasStatusBar(true);
    SetPlatform(&platform);
  }
  // The instances point into meshes and tables, which are destroyed before list because they are
  // declared after it. Clearing the list here ends the instances while those pointers still hold.
  // The platform is a member too, so the global pointer to it is dropped before the fixture goes.
  void TearDown() override {
    list.Clear();
    SetPlatform(nullptr);
  }

  // Instances asking for the same mesh name share one Mesh, and with it one part list and one
  // masterInstance. The unique_ptr keeps a mesh's address fixed when the vector grows, so pointers
  // handed out earlier stay good.
  Mesh* MeshNamed(const std::string& name) {
    for (const auto& m : meshes)
      if (m->name == name) return m.get();
    meshes.push_back(std::make_unique<Mesh>());
    meshes.back()->name = name;
    return meshes.back().get();
  }

  // An instance of the mesh named `meshName` (its own name when empty).
  Instance* Add(const std::string& name, const Vector3& at = Vector3(),
                const std::string& meshName = "") {
    // Leaving meshName empty makes the instance and mesh names equal, which is how these tests set
    // up a main instance. "Box-00" on mesh "Box" is an ordinary one.
    Instance* inst = list.NewInstance();
    inst->name = name;
    inst->mesh = MeshNamed(meshName.empty() ? name : meshName);
    inst->position = at;
    return inst;
  }

  // Values: the class (none when empty) and the root entries.
  void Values(Instance* inst, const std::string& cls, std::vector<ValueSpec> entries) {
    // With a class given, child 0 holds the class text and the entries start at child 1. Tests
    // that edit a value in place rely on this when they write to children[1].
    ValueSpec spec =
        cls.empty() ? V::Group("obj", std::move(entries)) : V::Object(cls, std::move(entries));
    // The fixture owns the tree and the instance gets a bare pointer. Tables are kept in the order
    // of the calls, so tables[0] belongs to the first instance given values.
    tables.push_back(NodeFromSpec(spec));
    inst->values = tables.back().get();
  }

  // Gives names instead of pointers, in the order Collect delivers them, so comparisons check the
  // order as well as the members.
  std::vector<std::string> Collected(Instance* x) {
    std::vector<Instance*> parts;
    links.Collect(*x, parts);
    std::vector<std::string> names;
    for (Instance* p : parts) names.push_back(p->name);
    return names;
  }

  // Returns a copy of the mesh's list, so a result taken earlier does not change when links are
  // recomputed.
  static std::vector<Instance*> Parts(const Instance* main) { return main->mesh->subInstances; }

  // No instance is in two lists, every listed one names its list's owner
  // as its carrier, and every carrier holds it.
  void ExpectLinksConsistent() {
    // Gathers the parts of every main instance seen so far. A part listed by two owners is caught
    // when the second owner's list is walked.
    std::vector<const Instance*> listed;
    for (const auto& item : list.Items()) {
      const Instance* x = item.get();
      if (x->Carrier() != nullptr) {
        // Fatal because the list behind this carrier is read next. An ASSERT in a helper leaves
        // the helper, not the calling test.
        ASSERT_TRUE(x->Carrier()->IsMainInstance()) << x->name;
        const auto& subs = x->Carrier()->mesh->subInstances;
        // Exactly one entry: zero would be a carrier that does not hold its part, two a part that
        // is listed twice.
        EXPECT_EQ(std::count(subs.begin(), subs.end(), x), 1) << x->name;
      }
      EXPECT_NE(x->Carrier(), x) << x->name;
      // The part list sits on the mesh, which several instances can share. Visiting it through the
      // main instance alone keeps a list from being walked twice and its parts reported as
      // duplicates.
      if (!x->IsMainInstance()) continue;
      for (const Instance* part : x->mesh->subInstances) {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), part), 0) << part->name;
        listed.push_back(part);
        EXPECT_EQ(part->Carrier(), x) << part->name;
        EXPECT_NE(part, x);
      }
    }
  }

  ScriptedPlatform platform;
  InstanceList list;
  std::vector<std::unique_ptr<Mesh>> meshes;
  std::vector<std::unique_ptr<ValueNode>> tables;
  int lookups = 0;
  // Declared last because its constructor takes list, and its lookup uses this fixture. It is
  // therefore built after list and destroyed before it.
  SubobjectLinks links;
};

TEST_F(SubobjectTest, TwoBoxesFollowTheirMainInstanceByTheSameOffset) {
  Instance* house = Add("House", Vector3(10, 20, 0));
  Instance* box0 = Add("Box-00", Vector3(11, 20, 0), "Box");
  Instance* box1 = Add("Box-01", Vector3(10, 22, 1), "Box");
  Values(house, "CInstance", {V::String("Model00", "Box-00"), V::String("Model01", "Box-01")});
  links.Recompute(*house);

  // The parts stand in the order of the value entries that name them.
  EXPECT_EQ(Parts(house), (std::vector<Instance*>{box0, box1}));
  EXPECT_EQ(box0->Carrier(), house);
  EXPECT_EQ(box1->Carrier(), house);
  EXPECT_EQ(box0->mesh->masterInstance, house);  // the "Parent:" read-out
  // The offset (5, -3, 2) is added to each part's own position: (11, 20, 0) becomes (16, 17, 2)
  // and (10, 22, 1) becomes (15, 19, 3).
  house->TranslateBy(Vector3(5, -3, 2));
  EXPECT_EQ(box0->position, Vector3(16, 17, 2));
  EXPECT_EQ(box1->position, Vector3(15, 19, 3));
  ExpectLinksConsistent();
}

TEST_F(SubobjectTest, AChainBringsTheNestedPartsAlong) {
  Instance* house = Add("House");
  Instance* tower = Add("Tower");  // a main instance with parts of its own
  Instance* flag = Add("Flag-01", Vector3(0, 0, 9), "Flag");
  Instance* vane = Add("Vane-01", Vector3(0, 0, 10), "Vane");
  // "Missing" resolves to no instance and is passed over without ending the collection.
  Values(house, "", {V::String("Detail1", "Tower"), V::String("Model00", "Missing")});
  Values(tower, "CInstance", {V::String("Model00", "Flag-01"), V::Float("Height", 9)});
  Values(flag, "", {V::String("Model00", "Vane-01")});  // not a main instance
  // Collecting goes on through the values of each part found: House names Tower, Tower names
  // Flag-01, and Flag-01 names Vane-01 although it is not a main instance itself.
  EXPECT_EQ(Collected(house), (std::vector<std::string>{"Tower", "Flag-01", "Vane-01"}));

  links.RecalculateAll(false);
  house->TranslateBy(Vector3(1, 0, 0));
  // House and Tower both reach the flag, yet it moves once. Being carried along both ways would
  // put it at x = 2.
  EXPECT_EQ(flag->position, Vector3(1, 0, 9));
  EXPECT_EQ(vane->position, Vector3(1, 0, 10));
  EXPECT_EQ(tower->position, Vector3(1, 0, 0));
  ExpectLinksConsistent();
}

struct MagnetCase {
  const char* label;
  std::vector<ValueSpec> values;
  bool collected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the struct's raw bytes.
void PrintTo(const MagnetCase& c, std::ostream* os) {
  *os << c.label;
}

// SubobjectTest already derives from testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MagnetTest : public SubobjectTest, public ::testing::WithParamInterface<MagnetCase> {};

TEST_P(MagnetTest, MasterObjectDecidesThenSlaveObject) {
  const MagnetCase& c = GetParam();
  Instance* crane = Add("Crane");
  Add("Other");
  Values(crane, "CInstance", {});
  Instance* magnet = Add("Magnet", Vector3(), "MagnetModel");
  Values(magnet, "CMagnet", c.values);
  // A magnet names its owner, not the other way round. The crane's values are empty, so Collect
  // can find the magnet only through this registration, which has to come first.
  links.RegisterMagnet(*magnet, true);
  ASSERT_EQ(links.Magnets(), (std::vector<Instance*>{magnet}));
  EXPECT_EQ(Collected(crane),
            c.collected ? std::vector<std::string>{"Magnet"} : std::vector<std::string>{})
      << c.label;
}

// A MasterObject entry settles the matter as soon as it exists. Naming "Other", or holding an int,
// it still keeps SlaveObject from being consulted, so the crane gets nothing. An entry with
// another name, such as "Strength", does not link even if its text is "Crane".
INSTANTIATE_TEST_SUITE_P(
    Magnets, MagnetTest,
    ::testing::Values(MagnetCase{"master", {V::String("MasterObject", "Crane")}, true},
                      MagnetCase{"slave", {V::String("SlaveObject", "Crane")}, true},
                      MagnetCase{
                          "master elsewhere, slave x",
                          {V::String("MasterObject", "Other"), V::String("SlaveObject", "Crane")},
                          false},
                      MagnetCase{"master not a text",
                                 {V::Int("MasterObject", 3), V::String("SlaveObject", "Crane")},
                                 false},
                      MagnetCase{"neither", {V::String("Strength", "Crane")}, false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "master not a text" becomes
      // "master_not_a_text". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string name = info.param.label;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(SubobjectTest, MagnetsAreRegisteredByClassOnce) {
  Instance* magnet = Add("M");
  Instance* plain = Add("P");
  Values(magnet, "CMagnet", {});
  Values(plain, "CInstance", {});
  links.RegisterMagnet(*magnet, true);
  // Registering the same magnet again must not list it twice, and the plain instance is refused by
  // its class even with true passed.
  links.RegisterMagnet(*magnet, true);
  links.RegisterMagnet(*plain, true);
  EXPECT_EQ(links.Magnets(), (std::vector<Instance*>{magnet}));
  // Its class changed: registering without keeping takes it out.
  tables[0]->children[0]->text = "CInstance";
  links.RegisterMagnet(*magnet, false);
  EXPECT_TRUE(links.Magnets().empty());
}

TEST_F(SubobjectTest, JointsAreCollectedWhenNumJointsIsAnInt) {
  for (const bool asInt : {true, false}) {
    // The meshes outlive this clearing, so the second bridge gets the same Mesh as the first. The
    // final count of 0 therefore also shows that no part from the first round is left in its list.
    list.Clear();
    Instance* bridge = Add("bridge");
    Values(bridge, "CInstance", {asInt ? V::Int("NumJoints", 3) : V::Float("NumJoints", 3.0f)});
    Add("$Jbridge0", Vector3(), "joint");
    Add("$Jbridgex", Vector3(), "joint");
    Add("$Jbridge12", Vector3(), "joint");
    Add("$Jbridge2x", Vector3(), "joint");
    Add("$Jtower1", Vector3(), "joint");
    // The entry's kind decides, not its number: NumJoints is 3, yet "$Jbridge12" is collected. The
    // float 3.0 collects no joint at all.
    EXPECT_EQ(Collected(bridge), asInt ? (std::vector<std::string>{"$Jbridge0", "$Jbridge12"})
                                       : std::vector<std::string>{})
        << asInt;
    links.RecalculateAll(false);
    EXPECT_EQ(Parts(bridge).size(), asInt ? 2u : 0u);
  }
}

TEST_F(SubobjectTest, AnEditedPartEntryMovesTheLink) {
  Instance* house = Add("House");
  Instance* oldPart = Add("Box-00", Vector3(), "Box");
  Instance* newPart = Add("Rock-00", Vector3(), "Rock");
  Values(house, "CInstance", {V::String("Model00", "Box-00")});
  links.RecalculateAll(false);
  ASSERT_EQ(oldPart->Carrier(), house);

  // The tree is changed in place behind the links' back, so nothing moves until AfterValuesChanged
  // is called for the owner.
  house->values->children[1]->text = "Rock-00";
  links.AfterValuesChanged(*house);
  EXPECT_EQ(oldPart->Carrier(), nullptr);
  // Box-00 was the last carried instance of its mesh, so the mesh loses its parent together with
  // the instance.
  EXPECT_EQ(oldPart->mesh->masterInstance, nullptr);
  EXPECT_EQ(newPart->Carrier(), house);
  EXPECT_EQ(Parts(house), (std::vector<Instance*>{newPart}));
  ExpectLinksConsistent();
}

TEST_F(SubobjectTest, TheMeshKeepsItsParentWhileAnInstanceOfItIsStillAPart) {
  Instance* house = Add("House");
  Instance* box0 = Add("Box-00", Vector3(), "Box");
  Instance* box1 = Add("Box-01", Vector3(), "Box");
  Values(house, "CInstance", {V::String("Model00", "Box-00"), V::String("Model01", "Box-01")});
  links.Recompute(*house);
  // A null carrier unlinks. Both boxes share one mesh and one masterInstance, which must stay set
  // until the second box is unlinked as well.
  LinkSubobject(*box0, nullptr);
  EXPECT_EQ(box0->Carrier(), nullptr);
  EXPECT_EQ(box1->mesh->masterInstance, house);
  LinkSubobject(*box1, nullptr);
  EXPECT_EQ(box1->mesh->masterInstance, nullptr);
  EXPECT_TRUE(Parts(house).empty());
}

TEST_F(SubobjectTest, AfterValuesChangedSetsTheTerrainSwitch) {
  Instance* statue = Add("Statue");
  Values(statue, "CInstance", {V::Bool("_IsOnTerrain", false)});
  links.AfterValuesChanged(*statue);
  // The flag is the inverse of the entry: _IsOnTerrain false turns the terrain fit off.
  EXPECT_TRUE(statue->noTerrainFit);
  statue->values->children[1]->SetBool(true);
  links.AfterValuesChanged(*statue);
  EXPECT_FALSE(statue->noTerrainFit);
  // An entry of another kind leaves it alone.
  statue->values->children[1]->kind = kValueInt;
  // A zero read as false would set noTerrainFit to true. It stays false, which shows that the int
  // was ignored and not converted.
  statue->values->children[1]->SetInt(0);
  links.AfterValuesChanged(*statue);
  EXPECT_FALSE(statue->noTerrainFit);
}

TEST_F(SubobjectTest, AnEditedMagnetRebuildsEveryLink) {
  Instance* crane = Add("Crane");
  Instance* house = Add("House");
  Values(crane, "CInstance", {});
  Values(house, "CInstance", {});
  Instance* magnet = Add("Magnet-01", Vector3(), "Magnet");
  Values(magnet, "CMagnet", {V::String("MasterObject", "Crane")});
  // No RegisterMagnet call comes before this: the rebuild registers magnets itself before it
  // links.
  links.RebuildAfterLoad();
  ASSERT_EQ(magnet->Carrier(), crane);
  // Fatal because the next check reads the second entry from the end, which would be out of bounds
  // in a shorter history.
  ASSERT_GE(platform.StatusHistory().size(), 2u);
  EXPECT_EQ(platform.StatusHistory().end()[-2], kRecalculatingSubobjectsText);
  EXPECT_EQ(platform.StatusText(), "Ready");

  magnet->values->children[1]->text = "House";
  // The edited object is the part here, not the owner. Recomputing its own parts would change
  // neither Crane nor House, so both owners have to be worked out again.
  links.AfterValuesChanged(*magnet);
  EXPECT_EQ(magnet->Carrier(), house);
  EXPECT_TRUE(Parts(crane).empty());
  ExpectLinksConsistent();
}

TEST_F(SubobjectTest, ClearedLinksMoveOnlyTheMainInstance) {
  Instance* house = Add("House");
  Instance* box = Add("Box-00", Vector3(1, 1, 1), "Box");
  Values(house, "CInstance", {V::String("Model00", "Box-00")});
  links.RecalculateAll(false);
  links.ClearAllLinks();
  house->TranslateBy(Vector3(4, 0, 0));
  EXPECT_EQ(house->position, Vector3(4, 0, 0));
  EXPECT_EQ(box->position, Vector3(1, 1, 1));
  EXPECT_EQ(box->Carrier(), nullptr);
  EXPECT_EQ(box->mesh->masterInstance, nullptr);
}

// --- Values the data should not hold ------------------------------------------

TEST_F(SubobjectTest, AValueNamingTheObjectItselfIsNoPart) {
  Instance* house = Add("House");
  Values(house, "CInstance",
         {V::String("Model00", "House"), V::Int("NumJoints", 1), V::String("Detail1", "Box")});
  Instance* box = Add("Box");
  // Box names House back, which closes a cycle on top of House naming itself.
  Values(box, "CInstance", {V::String("Model00", "House")});
  Add("$JHouse1", Vector3(), "joint");
  // The starting object is left out however it is reached. The joint comes after Box although
  // NumJoints stands before Detail1 in the table, so joints follow the parts named by entries.
  EXPECT_EQ(Collected(house), (std::vector<std::string>{"Box", "$JHouse1"}));
  links.RecalculateAll(false);
  LinkSubobject(*house, house);
  // Checked against house and not for null, because Box also names House and may rightly be its
  // carrier.
  EXPECT_NE(house->Carrier(), house);
  ExpectLinksConsistent();
  house->TranslateBy(Vector3(1, 2, 3));
  EXPECT_EQ(house->position, Vector3(1, 2, 3));
  // One move in spite of the cycle. If the move went round again, Box would end beyond (1, 2, 3).
  EXPECT_EQ(box->position, Vector3(1, 2, 3));
}

TEST_F(SubobjectTest, MainInstancesNamingEachOtherMoveOnceAndEnd) {
  Instance* a = Add("A");
  Instance* b = Add("B", Vector3(5, 0, 0));
  Values(a, "CInstance", {V::String("Model00", "B")});
  Values(b, "CInstance", {V::String("Model00", "A")});
  // Following B leads back to A, where the collection stops without listing A as its own part.
  EXPECT_EQ(Collected(a), (std::vector<std::string>{"B"}));
  links.RecalculateAll(false);
  ExpectLinksConsistent();
  a->TranslateBy(Vector3(1, 0, 0));
  EXPECT_EQ(a->position, Vector3(1, 0, 0));
  EXPECT_EQ(b->position, Vector3(6, 0, 0));
  // Both moved as one selection: each still changes once.
  for (Instance* root : CarryRoots({a, b})) root->TranslateBy(Vector3(0, 1, 0));
  // Moving A and B one after the other would let a carried one move twice and reach y = 2.
  // CarryRoots drops the member that another selected one brings along.
  EXPECT_EQ(a->position, Vector3(1, 1, 0));
  EXPECT_EQ(b->position, Vector3(6, 1, 0));
}

TEST_F(SubobjectTest, APartNamedByTwoMainInstancesIsCarriedByOne) {
  Instance* a = Add("A");
  Instance* b = Add("B");
  Instance* p = Add("P-01", Vector3(), "P");
  Values(a, "CInstance", {V::String("Model00", "P-01")});
  Values(b, "CInstance", {V::String("Detail3", "P-01")});
  links.RecalculateAll(false);
  ExpectLinksConsistent();
  EXPECT_EQ(p->Carrier(), b);  // the later recomputation took it
  // Recomputing A takes the part back and must also remove it from B's list, or it would be listed
  // by two owners.
  links.Recompute(*a);
  EXPECT_EQ(p->Carrier(), a);
  EXPECT_TRUE(Parts(b).empty());
  ExpectLinksConsistent();
  for (Instance* root : CarryRoots({p, a, b})) root->TranslateBy(Vector3(0, 0, 1));
  // P is selected together with its carrier, so it is no root and moves just once, with A.
  EXPECT_EQ(p->position, Vector3(0, 0, 1));
}

TEST_F(SubobjectTest, DeletingLeavesNoDanglingLink) {
  Instance* house = Add("House");
  Instance* box = Add("Box-01", Vector3(), "Box");
  Instance* magnet = Add("Magnet-01", Vector3(), "Magnet");
  Values(house, "CInstance", {V::String("Model00", "Box-01")});
  Values(magnet, "CMagnet", {V::String("SlaveObject", "House")});
  links.RebuildAfterLoad();
  // One part comes from House's own entry and the other from the magnet that names House.
  ASSERT_EQ(Parts(house).size(), 2u);

  // Call this while the instance is still in the list: it removes the links that point to it. The
  // local pointer is not used after RemoveAt.
  links.BeforeDelete(*magnet);
  list.RemoveAt(static_cast<size_t>(list.IndexOf(magnet)));
  EXPECT_TRUE(links.Magnets().empty());
  EXPECT_EQ(Parts(house), (std::vector<Instance*>{box}));

  links.BeforeDelete(*house);
  list.RemoveAt(static_cast<size_t>(list.IndexOf(house)));
  EXPECT_EQ(box->Carrier(), nullptr);
  EXPECT_EQ(box->mesh->masterInstance, nullptr);
  ExpectLinksConsistent();
}

TEST_F(SubobjectTest, ARecreatedPartIsCarriedAgain) {
  Instance* house = Add("House");
  Instance* box = Add("Box-01", Vector3(3, 0, 0), "Box");
  Values(house, "CInstance", {V::String("Model00", "Box-01")});
  links.RecalculateAll(false);
  // Kept apart because box must not be read once it has been removed from the list.
  Mesh* boxMesh = box->mesh;
  links.BeforeDelete(*box);
  list.RemoveAt(static_cast<size_t>(list.IndexOf(box)));
  EXPECT_TRUE(Parts(house).empty());

  Instance* back = Add("Box-01", Vector3(3, 0, 0), "Box");
  ASSERT_EQ(back->mesh, boxMesh);
  // House's values still name "Box-01", so telling the links about the new instance is enough to
  // attach it. No owner is recomputed by hand.
  links.AfterCreated(*back);
  EXPECT_EQ(back->Carrier(), house);
  house->TranslateBy(Vector3(1, 0, 0));
  EXPECT_EQ(back->position, Vector3(4, 0, 0));
  ExpectLinksConsistent();
}

struct RootsCase {
  const char* label;
  std::vector<int> members;  // 0 house, 1 its box, 2 a tree, 3 the box's own part
  // Expected roots as indexes like those in members, in the order in which the members were given.
  std::vector<int> roots;
};

void PrintTo(const RootsCase& c, std::ostream* os) {
  *os << c.label;
}

class CarryRootsTest : public SubobjectTest, public ::testing::WithParamInterface<RootsCase> {};

TEST_P(CarryRootsTest, MembersCarriedByAnotherAreLeftOut) {
  Instance* all[] = {Add("House"), Add("Box"), Add("Tree-01", Vector3(), "Tree"),
                     Add("Lid-01", Vector3(), "Lid")};
  Values(all[0], "CInstance", {V::String("Model00", "Box")});
  // Box is a part of House and also a main instance with its own part, which gives a chain of
  // House, Box and Lid-01.
  Values(all[1], "CInstance", {V::String("Model00", "Lid-01")});
  links.RecalculateAll(false);
  std::vector<Instance*> members, expected;
  for (int i : GetParam().members) members.push_back(all[i]);
  for (int i : GetParam().roots) expected.push_back(all[i]);
  EXPECT_EQ(CarryRoots(members), expected) << GetParam().label;
}

// A member drops out if something that carries it, directly or through the chain, is also
// selected. In {2, 3, 1} the lid goes because of the box. In {2, 3} its carriers are not selected,
// so it stays. The order of the members does not matter for this, and a repeated member counts
// once.
INSTANTIATE_TEST_SUITE_P(Selections, CarryRootsTest,
                         ::testing::Values(RootsCase{"main first", {0, 1, 3}, {0}},
                                           RootsCase{"parts first", {3, 1, 0}, {0}},
                                           RootsCase{"middle of a chain", {2, 3, 1}, {2, 1}},
                                           RootsCase{"unrelated", {2, 3}, {2, 3}},
                                           RootsCase{"twice", {0, 0}, {0}}),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// --- Through the editor's operations --------------------------------------------

class SubobjectEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform);
    SceneInstances().Clear();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    TheCreateSeams() = CreateSeams();
    // Undoing a delete builds the instance anew through this hook. The copy shares the source's
    // mesh and value tree by pointer and gets the requested name, by which the owner's values can
    // find it again.
    TheCreateSeams().makeCopy = [](const Instance& source, const std::string& name) {
      Instance* c = NewInstance();
      c->name = name;
      c->mesh = source.mesh;
      c->position = source.position;
      c->rotation = source.rotation;
      c->scale = source.scale;
      c->values = source.values;
      return c;
    };
    // The editing operations reach these links as the current ones.
    BindSubobjectLinks(&links);
    ClearInstanceNameIndex();
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
  }
  // The order matters: the links are reset while the instances still exist, and the binding is
  // removed before the links object is destroyed. The scene list is global, so it has to be
  // emptied before the fixture's meshes and values, which its instances point to, go away.
  void TearDown() override {
    ResetEditState();
    TheSelection().Clear();
    ClearInstanceNameIndex();
    links.Reset();
    UnbindSubobjectLinks(&links);
    SceneInstances().Clear();
    TheSelectionSeams() = SelectionSeams();
    TheCreateSeams() = CreateSeams();
    SetPlatform(nullptr);
  }

  // Unlike the other fixture's Add, this one creates the instance in the global scene and takes
  // the mesh ready made. It does not touch the name index, so tests build that once all instances
  // are added.
  Instance* Add(const std::string& name, const Vector3& at, Mesh* mesh) {
    Instance* inst = NewInstance();
    inst->name = name;
    inst->mesh = mesh;
    inst->position = at;
    return inst;
  }

  ScriptedPlatform platform;
  Mesh houseMesh, boxMesh;
  std::unique_ptr<ValueNode> houseValues = NodeFromSpec(
      V::Object("CInstance", {V::String("Model00", "Box-00"), V::String("Model01", "Box-01")}));
  // Names are looked up through the global name index, so BuildInstanceNameIndex has to run before
  // RebuildAfterLoad.
  SubobjectLinks links{SceneInstances(),
                       [](const std::string& name) { return FindInstanceByName(name); }};
};

TEST_F(SubobjectEditTest, SelectSubobjectsThenMoveMovesEveryPartOnceAndUndoIsExact) {
  houseMesh.name = "House";
  boxMesh.name = "Box";
  // Fractions such as 10.3 have no exact float value. Undoing by subtracting the offset could
  // leave a rounding error, which the exact comparisons after Undo would show.
  Instance* house = Add("House", Vector3(10.3f, 4.7f, 1.1f), &houseMesh);
  house->values = houseValues.get();
  Instance* box0 = Add("Box-00", Vector3(10.9f, 4.1f, 1.3f), &boxMesh);
  Instance* box1 = Add("Box-01", Vector3(9.7f, 5.2f, 0.4f), &boxMesh);
  BuildInstanceNameIndex();
  links.RebuildAfterLoad();

  TheSelection().SelectOnly(house);
  // The boxes are now selected themselves and also carried by the selected house, the setup in
  // which a part could be moved twice.
  TheSelection().SelectSubobjects(TheNameIndex(), TheSubobjectLinks());
  EXPECT_EQ(TheSelection().Count(), 3u);
  EXPECT_EQ(TheSelection().primary, house);

  const Vector3 b0 = box0->position, b1 = box1->position, h = house->position;
  TransformContext context;
  context.view.position = Vector3(10, -30, 8);
  context.view.viewportWidth = 800;
  DragStep(30, -12, DragKeys(), context);
  DragStep(-7, 5, DragKeys(), context);
  // Ends the drag. The single Undo below takes back both drag steps together.
  SetEditMode(EditMode::Idle, true);
  const Vector3 d = house->position - h;
  // Without a real movement the comparisons that follow would pass without proving anything.
  ASSERT_NE(d, Vector3());
  // Each part moved with the house, not once more as a member.
  EXPECT_NEAR(box0->position.x - b0.x, d.x, 1e-5f);
  // A part moved twice would differ by 2d. The small tolerance covers float rounding, since box
  // and house start from different values.
  EXPECT_NEAR(box0->position.y - b0.y, d.y, 1e-5f);
  EXPECT_NEAR(box1->position.x - b1.x, d.x, 1e-5f);
  EXPECT_NEAR(box1->position.z - b1.z, d.z, 1e-5f);

  Undo();
  // Exact equality, unlike the checks above: undo has to bring back the very same coordinates.
  EXPECT_EQ(box0->position, b0);
  EXPECT_EQ(box1->position, b1);
  EXPECT_EQ(house->position, h);
  Redo();
  EXPECT_NEAR(box1->position.x - b1.x, d.x, 1e-5f);
  EXPECT_EQ(house->position, h + d);
}

TEST_F(SubobjectEditTest, DeleteAndUndoLeaveNoDanglingLink) {
  houseMesh.name = "House";
  boxMesh.name = "Box";
  Instance* house = Add("House", Vector3(0, 0, 0), &houseMesh);
  house->values = houseValues.get();
  Add("Box", Vector3(0, 0, 5), &boxMesh);  // what an undone delete copies
  Add("Box-00", Vector3(1, 0, 0), &boxMesh);
  Instance* box1 = Add("Box-01", Vector3(2, 0, 0), &boxMesh);
  BuildInstanceNameIndex();
  links.RebuildAfterLoad();
  // Two parts, not three: the instance "Box" shares the mesh but no entry of House names it.
  ASSERT_EQ(houseMesh.subInstances.size(), 2u);

  TheSelection().SelectOnly(box1);
  ASSERT_EQ(DeleteSelection(), 1);
  ASSERT_EQ(houseMesh.subInstances.size(), 1u);
  EXPECT_EQ(houseMesh.subInstances[0]->name, "Box-00");

  Undo();
  // Looked up by name because the deleted instance is gone and box1 must not be used any more.
  Instance* back = FindInstanceByName("Box-01");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->position, Vector3(2, 0, 0));
  EXPECT_EQ(back->Carrier(), house);
  EXPECT_EQ(houseMesh.subInstances.size(), 2u);
  house->TranslateBy(Vector3(0, 1, 0));
  EXPECT_EQ(back->position, Vector3(2, 1, 0));

  Redo();
  EXPECT_EQ(FindInstanceByName("Box-01"), nullptr);
  // Together with the size check this shows that the recreated box left the list too, and that
  // Box-00 was not removed in its place.
  for (const Instance* part : houseMesh.subInstances) EXPECT_EQ(part->name, "Box-00");
  EXPECT_EQ(houseMesh.subInstances.size(), 1u);
}

// The carriers and shadow textures are kept beside the instances: deleting,
// undoing, redoing and closing the level leave exactly one entry for each
// listed instance that has either, and a recreated instance starts without
// the shadow texture its deleted namesake held.
TEST_F(SubobjectEditTest, DeleteUndoRedoAndCloseKeepTheSideLinksExact) {
  // The count is global, so the checks compare against its value at the start and do not assume
  // zero.
  const size_t base = InstanceSideLinkCount();
  // Works out the expected number from the instances themselves. One that has both a carrier and a
  // shadow counts once, as it has a single entry.
  auto linked = [] {
    size_t n = 0;
    for (const auto& item : SceneInstances().Items())
      if (item->Carrier() != nullptr || item->Shadow() != nullptr) ++n;
    return n;
  };
  houseMesh.name = "House";
  boxMesh.name = "Box";
  Instance* house = Add("House", Vector3(0, 0, 0), &houseMesh);
  house->values = houseValues.get();
  Add("Box", Vector3(0, 0, 5), &boxMesh);
  Add("Box-00", Vector3(1, 0, 0), &boxMesh);
  Instance* box1 = Add("Box-01", Vector3(2, 0, 0), &boxMesh);
  BuildInstanceNameIndex();
  links.RebuildAfterLoad();
  static char texture;
  box1->SetShadow(reinterpret_cast<ShadowTexture*>(&texture));
  house->SetShadow(reinterpret_cast<ShadowTexture*>(&texture));
  ASSERT_EQ(linked(), 3u);  // both boxes carried, the house shadowed
  // Box-01 has a carrier and a shadow but adds one entry, so the total is 3 and not 4.
  EXPECT_EQ(InstanceSideLinkCount(), base + 3);

  TheSelection().SelectOnly(box1);
  ASSERT_EQ(DeleteSelection(), 1);
  EXPECT_EQ(linked(), 2u);
  EXPECT_EQ(InstanceSideLinkCount(), base + 2);

  Undo();
  Instance* back = FindInstanceByName("Box-01");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Carrier(), house);
  // The copy hook does not pass on a shadow. An entry left over from the deleted Box-01 would show
  // up here.
  EXPECT_EQ(back->Shadow(), nullptr);
  EXPECT_EQ(linked(), 3u);
  EXPECT_EQ(InstanceSideLinkCount(), base + 3);

  Redo();
  EXPECT_EQ(linked(), 2u);
  EXPECT_EQ(InstanceSideLinkCount(), base + 2);

  // Closes the level by hand in the order TearDown uses, so that the count can be checked
  // afterwards. TearDown then runs the same calls again on the emptied state.
  ResetEditState();
  TheSelection().Clear();
  ClearInstanceNameIndex();
  links.Reset();
  SceneInstances().Clear();
  EXPECT_EQ(InstanceSideLinkCount(), base);
}

}  // namespace
}  // namespace qe
