// The instance name index against a plain model of its rules (a map of
// names to the first instance entered, handed over on removal to the first
// other listed instance of the name), over long runs of edits on lists with
// many repeated names: every lookup must agree after every step. The runs
// remove entries from the middle of probe runs and grow the table many
// times, which is where an open-addressing table goes wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "edit/name_index.h"
#include "scene/instance.h"

namespace qe {
namespace {

// The rules the index keeps, written the plain way.
class ModelIndex {
 public:
  explicit ModelIndex(const InstanceList& instances) : instances_(instances) {}
  void Build() {
    byName_.clear();
    for (const auto& item : instances_.Items()) byName_.emplace(item->name, item.get());
  }
  void Add(const std::string& name, Instance* instance) { byName_.emplace(name, instance); }
  void Remove(Instance* instance) {
    auto it = byName_.find(instance->name);
    if (it == byName_.end() || it->second != instance) return;
    byName_.erase(it);
    for (const auto& item : instances_.Items()) {
      if (item.get() != instance && item->name == instance->name) {
        byName_.emplace(item->name, item.get());
        break;
      }
    }
  }
  Instance* Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  size_t Size() const { return byName_.size(); }

 private:
  const InstanceList& instances_;
  std::map<std::string, Instance*> byName_;
};

// A small deterministic generator, so a failing run repeats exactly.
struct Steps {
  uint32_t state;
  uint32_t Next(uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  }
};

struct EditRun {
  const char* label;
  int instances;  // listed before the build
  int names;      // distinct names they are drawn from
  int steps;      // edits after the build
  uint32_t seed;
};

std::string NameOf(int i) {
  // Short names in the instance itself and names past the short-string
  // room of std::string, both.
  return i % 3 == 0 ? "Tree-" + std::to_string(i)
                    : "a_long_scattered_object_name_" + std::to_string(i);
}

TEST(NameIndexModel, EveryLookupAgreesWithThePlainRulesAfterEveryEdit) {
  const EditRun runs[] = {
      {"few names, many repeats", 400, 40, 1500, 1},
      {"mostly distinct names", 2000, 1800, 1500, 7},
      {"start empty, grow by adds", 0, 300, 2500, 3},
      {"one name", 50, 1, 200, 11},
  };
  for (const EditRun& run : runs) {
    SCOPED_TRACE(run.label);
    InstanceList list;
    InstanceNameIndex index(list);
    ModelIndex model(list);
    Steps rng{run.seed};
    std::vector<std::string> universe;
    for (int i = 0; i < run.names + 5; ++i) universe.push_back(NameOf(i));  // 5 never listed
    for (int i = 0; i < run.instances; ++i)
      list.NewInstance()->name = universe[rng.Next(static_cast<uint32_t>(run.names))];
    index.Build();
    model.Build();
    ASSERT_EQ(index.Size(), model.Size());

    for (int step = 0; step < run.steps; ++step) {
      const uint32_t what = rng.Next(10);
      if (what < 4 && !list.Empty()) {
        // Delete: the index hears of it, then the list lets it go.
        const size_t at = rng.Next(static_cast<uint32_t>(list.Size()));
        Instance* doomed = list.At(at);
        index.Remove(doomed);
        model.Remove(doomed);
        list.RemoveAt(at);
      } else if (what < 8) {
        Instance* added = list.NewInstance();
        added->name = universe[rng.Next(static_cast<uint32_t>(run.names))];
        index.Add(added);
        model.Add(added->name, added);
      } else if (what < 9 && !list.Empty()) {
        // Entered under a name that is not its own.
        Instance* some = list.At(rng.Next(static_cast<uint32_t>(list.Size())));
        const std::string& other = universe[rng.Next(static_cast<uint32_t>(universe.size()))];
        index.Add(other, some);
        model.Add(other, some);
      } else if (!list.Empty()) {
        // Removing a listed instance that may not hold its name's entry.
        Instance* some = list.At(rng.Next(static_cast<uint32_t>(list.Size())));
        index.Remove(some);
        model.Remove(some);
      }
      ASSERT_EQ(index.Size(), model.Size()) << "step " << step;
      for (const std::string& name : universe)
        ASSERT_EQ(index.Find(name), model.Find(name)) << "step " << step << " " << name;
    }
  }
}

TEST(NameIndexModel, TheSameNameInOtherCaseIsAnotherName) {
  InstanceList list;
  InstanceNameIndex index(list);
  Instance* upper = list.NewInstance();
  upper->name = "House";
  index.Build();
  EXPECT_EQ(index.Find("House"), upper);
  EXPECT_EQ(index.Find("house"), nullptr);
  EXPECT_EQ(index.Find("HOUSE"), nullptr);
  EXPECT_EQ(index.Find(""), nullptr);
}

}  // namespace
}  // namespace qe
