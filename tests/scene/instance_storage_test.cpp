// How an instance is stored: its size and pool slot, the flags, class and
// invalidator number that share its last bytes without disturbing each
// other, the limit on invalidator numbers, and the side table that holds the
// carrier and shadow texture of the few instances that have one (entries
// live exactly as long as the links and the instance, whichever way the
// instance goes).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// Stands in for a texture of the shadow pool: only its address is kept.
ShadowTexture* FakeTexture(int n) {
  static char storage[8];
  return reinterpret_cast<ShadowTexture*>(&storage[n]);
}

TEST(InstanceStorageTest, AnInstanceTakes152BytesAndSoDoesItsPoolSlot) {
  EXPECT_EQ(sizeof(Instance), 152u);
  EXPECT_EQ(Instance::AllocationPool().SlotSize(), 152u);
  auto pooled = std::make_unique<Instance>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pooled.get()) % alignof(Instance), 0u);
}

// --- The last bytes ---------------------------------------------------------

// One flag of the instance, read and written by name.
struct Flag {
  const char* name;
  void (*set)(Instance&, bool);
  bool (*get)(const Instance&);
};

#define QE_FLAG(field)                                                                     \
  Flag {                                                                                   \
#field, [](Instance & i,                                                               \
               bool v) { i.field = v; }, [](const Instance& i) -> bool { return i.field; } \
  }

const Flag kFlags[] = {
    QE_FLAG(shadowDirty), QE_FLAG(alwaysFace),   QE_FLAG(castsShadow),
    QE_FLAG(unlit),       QE_FLAG(noTerrainFit), QE_FLAG(loadedHidden),
    QE_FLAG(fromRecord),  QE_FLAG(inFile),       QE_FLAG(placementAsRead),
};

#undef QE_FLAG

constexpr size_t kPlacementAsRead = 8;  // its place in kFlags

void FirstHook(Instance&) {}
void SecondHook(Instance&) {}

// Everything that shares the last bytes of an instance, as read back.
struct Tail {
  uint16_t drawClass;
  ShadowInvalidator invalidator;
  bool hasCarrier;
  bool hasShadow;
  std::vector<bool> flags;
};

Tail ReadTail(const Instance& i) {
  Tail t{i.drawClass, i.GetShadowInvalidator(), i.Carrier() != nullptr, i.Shadow() != nullptr, {}};
  for (const Flag& f : kFlags) t.flags.push_back(f.get(i));
  return t;
}

// Each flag set alone reads back alone; cleared alone among all the others
// set, it alone reads false. The class, the invalidator and the side links
// keep their values through all of it, at their lowest and highest values.
TEST(InstanceStorageTest, FlagsClassAndInvalidatorKeepEachOtherApart) {
  Instance carrier;
  const std::pair<uint16_t, ShadowInvalidator> around[] = {
      {uint16_t(kDrawNormal), nullptr},
      {uint16_t(kDrawOther), &FirstHook},
      {uint16_t(0xFFFF), &SecondHook},
  };
  for (const auto& [drawClass, hook] : around) {
    for (bool linked : {false, true}) {
      for (bool others : {false, true}) {
        for (size_t n = 0; n < std::size(kFlags); ++n) {
          Instance i;
          i.drawClass = drawClass;
          i.SetShadowInvalidator(hook);
          if (linked) {
            i.SetCarrier(&carrier);
            i.SetShadow(FakeTexture(1));
          }
          for (const Flag& f : kFlags) f.set(i, others);
          kFlags[n].set(i, !others);
          const Tail t = ReadTail(i);
          EXPECT_EQ(t.drawClass, drawClass);
          EXPECT_EQ(t.invalidator, hook);
          EXPECT_EQ(t.hasCarrier, linked);
          EXPECT_EQ(t.hasShadow, linked);
          for (size_t k = 0; k < std::size(kFlags); ++k)
            EXPECT_EQ(t.flags[k], k == n ? !others : others)
                << kFlags[k].name << " with " << kFlags[n].name << " set to " << !others;
          // Changing the invalidator and the class leaves the flags alone.
          i.SetShadowInvalidator(hook == &FirstHook ? &SecondHook : &FirstHook);
          i.drawClass = static_cast<uint16_t>(~drawClass);
          EXPECT_EQ(ReadTail(i).flags, t.flags);
        }
      }
    }
  }
}

TEST(InstanceStorageTest, MarkPlacementEditedClearsOnlyItsFlag) {
  Instance i;
  for (const Flag& f : kFlags) f.set(i, true);
  i.MarkPlacementEdited();
  EXPECT_FALSE(i.placementAsRead);
  for (size_t k = 0; k < std::size(kFlags); ++k)
    EXPECT_EQ(kFlags[k].get(i), k != kPlacementAsRead) << kFlags[k].name;
}

// --- Invalidator numbers ----------------------------------------------------

int gNumberedHookRuns[kMaxShadowInvalidators + 2];

// Distinct functions (each counts into its own slot, so none can be folded
// into another).
template <size_t N>
void NumberedHook(Instance&) {
  ++gNumberedHookRuns[N];
}

template <size_t... N>
std::vector<ShadowInvalidator> NumberedHooks(std::index_sequence<N...>) {
  return {&NumberedHook<N>...};
}

// A new process numbers every invalidator it is given, each read back as
// itself, until more than the bits hold have been numbered: then it ends.
TEST(InstanceStorageDeathTest, MoreInvalidatorsThanTheNumberHoldsEndTheProgram) {
  const std::vector<ShadowInvalidator> hooks =
      NumberedHooks(std::make_index_sequence<kMaxShadowInvalidators + 1>());
  EXPECT_EXIT(
      {
        std::vector<Instance> instances(hooks.size());
        for (size_t n = 0; n < hooks.size(); ++n) {
          instances[n].SetShadowInvalidator(hooks[n]);
          for (size_t k = 0; k <= n; ++k)
            if (instances[k].GetShadowInvalidator() != hooks[k]) std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST(InstanceStorageTest, AnInvalidatorGivenTwiceKeepsItsNumber) {
  Instance a, b;
  a.SetShadowInvalidator(&FirstHook);
  b.SetShadowInvalidator(&FirstHook);
  EXPECT_EQ(ShadowInvalidatorNumber(&FirstHook), ShadowInvalidatorNumber(&FirstHook));
  EXPECT_NE(ShadowInvalidatorNumber(&FirstHook), 0u);
  EXPECT_LE(ShadowInvalidatorNumber(&FirstHook), kMaxShadowInvalidators);
  EXPECT_EQ(ShadowInvalidatorNumber(nullptr), 0u);
  EXPECT_EQ(ShadowInvalidatorOfNumber(0), nullptr);
  EXPECT_EQ(ShadowInvalidatorOfNumber(ShadowInvalidatorNumber(&SecondHook)), &SecondHook);
  EXPECT_EQ(a.GetShadowInvalidator(), b.GetShadowInvalidator());
}

// --- Side links -------------------------------------------------------------

TEST(InstanceStorageTest, CarrierAndShadowAreKeptApartAndDropTheirEntryWhenBothAreGone) {
  const size_t base = InstanceSideLinkCount();
  Instance carrier, other, i;
  EXPECT_EQ(i.Carrier(), nullptr);
  EXPECT_EQ(i.Shadow(), nullptr);
  i.SetCarrier(&carrier);
  EXPECT_EQ(i.Carrier(), &carrier);
  EXPECT_EQ(i.Shadow(), nullptr);
  EXPECT_EQ(InstanceSideLinkCount(), base + 1);
  i.SetShadow(FakeTexture(2));
  EXPECT_EQ(i.Carrier(), &carrier);
  EXPECT_EQ(i.Shadow(), FakeTexture(2));
  EXPECT_EQ(InstanceSideLinkCount(), base + 1);  // one entry for both
  EXPECT_EQ(other.Carrier(), nullptr);
  EXPECT_EQ(other.Shadow(), nullptr);
  i.SetCarrier(&other);
  i.SetCarrier(nullptr);
  EXPECT_EQ(i.Carrier(), nullptr);
  EXPECT_EQ(i.Shadow(), FakeTexture(2));
  EXPECT_EQ(InstanceSideLinkCount(), base + 1);
  i.SetShadow(nullptr);
  EXPECT_EQ(i.Shadow(), nullptr);
  EXPECT_EQ(InstanceSideLinkCount(), base);
  // Clearing what is not set changes nothing.
  i.SetShadow(nullptr);
  i.SetCarrier(nullptr);
  EXPECT_EQ(InstanceSideLinkCount(), base);
  // The other way round.
  i.SetShadow(FakeTexture(3));
  i.SetCarrier(&carrier);
  i.SetShadow(nullptr);
  EXPECT_EQ(i.Carrier(), &carrier);
  EXPECT_EQ(InstanceSideLinkCount(), base + 1);
  i.SetCarrier(nullptr);
  EXPECT_EQ(InstanceSideLinkCount(), base);
}

// A destroyed instance takes its entry along: the instance the pool makes
// next in its slot starts without links and leaves the table as it found
// it once it drops its own.
TEST(InstanceStorageTest, ADestroyedInstanceLeavesNoEntryForTheNextInItsSlot) {
  const size_t base = InstanceSideLinkCount();
  Instance carrier;
  Instance* first = new Instance();
  first->SetCarrier(&carrier);
  first->SetShadow(FakeTexture(4));
  EXPECT_EQ(InstanceSideLinkCount(), base + 1);
  delete first;
  EXPECT_EQ(InstanceSideLinkCount(), base);

  std::vector<std::unique_ptr<Instance>> next;
  for (int n = 0; n < 4; ++n) next.push_back(std::make_unique<Instance>());
  for (const auto& i : next) {
    EXPECT_EQ(i->Carrier(), nullptr);
    EXPECT_EQ(i->Shadow(), nullptr);
    i->SetShadow(FakeTexture(5));
    i->SetShadow(nullptr);
    EXPECT_EQ(i->Carrier(), nullptr);
  }
  EXPECT_EQ(InstanceSideLinkCount(), base);
}

TEST(InstanceStorageTest, RemoveAtAndClearLeaveNoEntries) {
  const size_t base = InstanceSideLinkCount();
  auto mainMesh = MakeCubeMesh(1.0f, "m");
  auto partMesh = MakeCubeMesh(1.0f, "p");
  InstanceList list;
  Instance* main = list.NewInstance();
  main->name = "m";
  main->mesh = mainMesh.get();
  std::vector<Instance*> parts;
  for (int n = 0; n < 3; ++n) {
    Instance* part = list.NewInstance();
    part->name = "p" + std::to_string(n);
    part->mesh = partMesh.get();
    part->SetCarrier(main);
    mainMesh->subInstances.push_back(part);
    parts.push_back(part);
  }
  main->SetShadow(FakeTexture(6));
  parts[2]->SetShadow(FakeTexture(7));
  EXPECT_EQ(InstanceSideLinkCount(), base + 4);

  // A removed part takes its entry along; the others keep theirs.
  ASSERT_TRUE(list.RemoveAt(static_cast<size_t>(list.IndexOf(parts[0]))));
  EXPECT_EQ(InstanceSideLinkCount(), base + 3);
  EXPECT_EQ(parts[1]->Carrier(), main);
  EXPECT_EQ(parts[2]->Shadow(), FakeTexture(7));

  // The removed carrier: its own entry and its parts' carriers go; a part
  // with a shadow keeps that.
  ASSERT_TRUE(list.RemoveAt(static_cast<size_t>(list.IndexOf(main))));
  EXPECT_EQ(parts[1]->Carrier(), nullptr);
  EXPECT_EQ(parts[2]->Carrier(), nullptr);
  EXPECT_EQ(parts[2]->Shadow(), FakeTexture(7));
  EXPECT_EQ(InstanceSideLinkCount(), base + 1);

  parts[1]->SetCarrier(parts[2]);
  EXPECT_EQ(InstanceSideLinkCount(), base + 2);
  list.Clear();
  EXPECT_EQ(InstanceSideLinkCount(), base);
}

}  // namespace
}  // namespace qe
