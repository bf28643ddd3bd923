// The editor document: it owns one level's state, its operations release
// that state in order, and every
// subscriber of a notification hears it, whatever the order they
// subscribed in.

#include "edit/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/scripted_platform.h"
#include "scene/mesh.h"
#include "support/current_edit.h"
#include "support/current_level.h"

namespace qe {
namespace {

// Records every notification as "<name>:<event>".
class Recorder final : public LevelObserver {
 public:
  // The log is held by reference and may be shared by several recorders, so it keeps the order
  // between subscribers as well. It must outlive them.
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

  void levelLoadStarting() override { Note("loadStarting"); }
  void levelRecordsDecoded() override { Note("recordsDecoded"); }
  void levelLoaded() override { Note("loaded"); }
  void levelAboutToClose() override { Note("aboutToClose"); }
  void levelReleaseStarting() override { Note("releaseStarting"); }
  void instancesAboutToBeCleared() override { Note("aboutToBeCleared"); }
  // Heard before the instance is destroyed, so its name can still be read here.
  void instanceAboutToBeDestroyed(Instance& instance) override {
    Note("destroyed " + instance.name);
  }
  void instancesAboutToChange() override { Note("aboutToChange"); }
  void instancesChanged() override { Note("changed"); }
  void selectionChanged() override { Note("selection"); }
  void valuesChanged(Instance& instance) override { Note("values " + instance.name); }
  void historyCleared() override { Note("historyCleared"); }
  void editStateClearing() override { Note("editStateClearing"); }
  void playerStartFound(const Vector3&, float) override { Note("player"); }
  void viewerHeightFound(float) override { Note("height"); }

 private:
  void Note(const std::string& event) { log_.push_back(name_ + ":" + event); }

  std::string name_;
  std::vector<std::string>& log_;
};

// The events `name` heard, in order.
std::vector<std::string> HeardBy(const std::vector<std::string>& log, const std::string& name) {
  // The colon is part of the comparison, so a subscriber whose name merely begins with the wanted
  // one is not mixed in. For first, the line first:loaded matches on six characters and yields
  // loaded.
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.compare(0, name.size() + 1, name + ":") == 0)
      out.push_back(line.substr(name.size() + 1));
  return out;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { mesh_.name = "crate"; }

  // Adds to the given document, not to the bound one. The mesh belongs to the fixture and is
  // shared by the documents, which are local to the tests and so are gone before it.
  Instance* Add(EditorDocument& document, const std::string& name) {
    Instance* instance = document.level.instances.NewInstance();
    instance->name = name;
    instance->mesh = &mesh_;
    return instance;
  }

  ScriptedPlatform platform_;
  Mesh mesh_;
};

struct OrderCase {
  const char* what;
  bool firstSubscribesFirst;
};

TEST_F(DocumentTest, TwoSubscribersBothHearEveryNotificationWhateverTheirOrder) {
  const OrderCase cases[] = {{"first, then second", true}, {"second, then first", false}};
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditorDocument document;
    Instance* crate = Add(document, "crate-00");
    std::vector<std::string> log;
    Recorder first("first", log), second("second", log);
    if (c.firstSubscribesFirst) {
      document.Subscribe(&first);
      document.Subscribe(&second);
    } else {
      document.Subscribe(&second);
      document.Subscribe(&first);
    }
    // Notify takes the member function to call on each observer, followed by the arguments for it.
    document.Notify(&LevelObserver::levelLoaded);
    document.Notify(&LevelObserver::instancesAboutToChange);
    document.Notify(&LevelObserver::instancesChanged);
    document.Notify(&LevelObserver::instanceAboutToBeDestroyed, *crate);
    document.Notify(&LevelObserver::valuesChanged, *crate);
    document.Notify(&LevelObserver::selectionChanged);
    document.Notify(&LevelObserver::levelAboutToClose);
    const std::vector<std::string> expected = {
        "loaded",          "aboutToChange", "changed",     "destroyed crate-00",
        "values crate-00", "selection",     "aboutToClose"};
    // Each subscriber is compared with the full list on its own, so neither may miss an event,
    // hear one twice or hear them out of order, whichever subscribed first.
    EXPECT_EQ(HeardBy(log, "first"), expected);
    EXPECT_EQ(HeardBy(log, "second"), expected);
    // The recorders are declared after the document and so are destroyed before it. They have to
    // leave its list first, or the document could call one that no longer exists.
    document.Unsubscribe(&first);
    document.Unsubscribe(&second);
  }
}

TEST_F(DocumentTest, ASubscriberAddedTwiceHearsOnceAndOneThatLeavesHearsNoMore) {
  EditorDocument document;
  std::vector<std::string> log;
  Recorder one("one", log), two("two", log);
  document.Subscribe(&one);
  // The second subscription must not add a second entry. One unsubscribe is then enough to silence
  // the recorder, and the log ends with two:aboutToClose alone.
  document.Subscribe(&one);
  document.Subscribe(&two);
  document.Notify(&LevelObserver::levelLoaded);
  document.Unsubscribe(&one);
  document.Notify(&LevelObserver::levelAboutToClose);
  EXPECT_EQ(log, (std::vector<std::string>{"one:loaded", "two:loaded", "two:aboutToClose"}));
  document.Unsubscribe(&two);
}

// Unsubscribes `other` when it hears levelLoaded.
class Remover final : public LevelObserver {
 public:
  Remover(EditorDocument& document, LevelObserver* other) : document_(document), other_(other) {}
  // Changes the list of observers while the notification is still walking through it.
  void levelLoaded() override { document_.Unsubscribe(other_); }

 private:
  EditorDocument& document_;
  LevelObserver* other_;
};

TEST_F(DocumentTest, OneThatLeavesDuringANotificationIsNotCalledAfterwards) {
  EditorDocument document;
  std::vector<std::string> log;
  Recorder late("late", log);
  Remover remover(document, &late);
  {
    // The order matters: the remover is called first, while late is still waiting for its turn.
    // The other way round, late would have been called before it could be removed.
    LevelSubscription first(document.level.observers, &remover);
    LevelSubscription second(document.level.observers, &late);
    EXPECT_EQ(document.level.observers.Count(), 3u);  // with the document itself
    document.Notify(&LevelObserver::levelLoaded);
    EXPECT_TRUE(log.empty());
    // The document and the remover are left. The subscription object for late still exists, and
    // its end must cope with an observer that has already gone, which the count of one after the
    // scope confirms.
    EXPECT_EQ(document.level.observers.Count(), 2u);
  }
  // The subscriptions ended with their scope.
  EXPECT_EQ(document.level.observers.Count(), 1u);
}

// The tests reach a document's parts through the test binding: the bound
// document's parts are the current ones, and each unbinds only itself.
TEST_F(DocumentTest, TheBoundDocumentIsCurrentAndEachUnbindsOnlyItself) {
  // On the heap, so that the test can choose the moment it is destroyed, further down and before
  // its replacement.
  auto older = std::make_unique<EditorDocument>();
  BindTestDocument(*older);
  EXPECT_TRUE(IsTestDocumentBound(*older));
  EXPECT_EQ(&Level(), &older->level);
  EXPECT_EQ(&SceneInstances(), &older->level.instances);
  EXPECT_EQ(&SceneMeshes(), &older->level.meshes);
  EXPECT_EQ(&TheSelection(), &older->selection);
  EXPECT_EQ(&ThePreviousSelections(), &older->previousSelections);
  EXPECT_EQ(&TheUndoStack(), &older->history.undoStack);
  EXPECT_EQ(&TheEditState(), &older->history.editState);
  EXPECT_EQ(&TheBookmarks(), &older->bookmarks);
  {
    EditorDocument newer;
    // Makes the new document current for this scope. The older one is bound again in between,
    // which shows that binding simply replaces what was current.
    TestDocumentBinding binding(newer);
    EXPECT_TRUE(IsTestDocumentBound(newer));
    EXPECT_FALSE(IsTestDocumentBound(*older));
    BindTestDocument(*older);
    EXPECT_TRUE(IsTestDocumentBound(*older));
    // Bound once more, so that the newer document is the current one at the moment it goes out of
    // scope.
    BindTestDocument(newer);
  }
  // The newer one went while bound: nothing of it stays current.
  EXPECT_NE(&Level(), nullptr);
  BindTestDocument(*older);
  // Used only to compare addresses and not to reach the document, which is freed a few lines
  // below.
  EditorDocument* kept = older.get();
  auto replacement = std::make_unique<EditorDocument>();
  BindTestDocument(*replacement);
  UnbindTestDocument(*older);  // not bound: the replacement stays current
  // Destroying a document that is not bound must leave the current one alone as well.
  older.reset();
  EXPECT_TRUE(IsTestDocumentBound(*replacement));
  EXPECT_NE(static_cast<void*>(replacement.get()), static_cast<void*>(kept));
  UnbindTestDocument(*replacement);
}

// Edits are handed one document's parts and touch nothing of another's.
TEST_F(DocumentTest, EditsHandedOneDocumentsPartsStayInThatDocument) {
  EditorDocument first, second;
  // Both documents hold an instance of the same name, so an edit that looked up names in the wrong
  // scene would find one there.
  Instance* firstCrate = Add(first, "crate-01");
  Instance* secondCrate = Add(second, "crate-01");
  first.selection.SelectOnly(firstCrate);
  second.selection.SelectOnly(secondCrate);
  std::vector<std::string> log;
  // Both write to one log, so a notification that strays to the other document appears under its
  // name.
  Recorder one("first", log), two("second", log);
  first.Subscribe(&one);
  second.Subscribe(&two);

  // The parts are passed in and no document is bound in this test, so the edit cannot lean on the
  // current document by accident.
  EXPECT_EQ(DeleteSelection(first.Parts()), 1);

  EXPECT_TRUE(first.level.instances.Empty());
  EXPECT_TRUE(first.selection.Empty());
  EXPECT_EQ(first.history.undoStack.Size(), 1u);
  EXPECT_TRUE(LevelModified(first.history));
  EXPECT_EQ(second.level.instances.Size(), 1u);
  EXPECT_EQ(second.selection.primary, secondCrate);
  EXPECT_EQ(second.history.undoStack.Size(), 0u);
  EXPECT_FALSE(LevelModified(second.history));
  const std::vector<std::string> heard = HeardBy(log, "first");
  EXPECT_NE(std::find(heard.begin(), heard.end(), "destroyed crate-01"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "selection"), heard.end());
  EXPECT_TRUE(HeardBy(log, "second").empty());
  first.Unsubscribe(&one);
  second.Unsubscribe(&two);
}

// What one document's selection and creation call upwards is that
// document's own: another document's edits never reach it.
int gFirstModeCommits = 0;
// At namespace scope, so that lambdas without a capture can count in them. The test sets both to
// zero first, as they outlive it.
int gSecondModeCommits = 0;

TEST_F(DocumentTest, EachDocumentCallsOnlyItsOwnSeams) {
  gFirstModeCommits = gSecondModeCommits = 0;
  EditorDocument first, second;
  Instance* firstCrate = Add(first, "crate-01");
  Instance* secondCrate = Add(second, "crate-01");
  // Equal radii, so the only thing that can make the two offsets differ is the viewer seam, which
  // just the first document gets.
  firstCrate->sphereRadius = secondCrate->sphereRadius = 10.0f;
  first.selection.seams.enterSelectMode = [](bool) { ++gFirstModeCommits; };
  second.selection.seams.enterSelectMode = [](bool) { ++gSecondModeCommits; };
  first.createSeams.viewerRightPlusForward = [] { return Vector3(1, 2, 3); };

  // Selecting this way calls enterSelectMode on the selection's own seams, which is how the
  // counters tell the documents apart.
  first.selection.SelectOnlyCommitted(firstCrate);
  EXPECT_EQ(gFirstModeCommits, 1);
  EXPECT_EQ(gSecondModeCommits, 0);
  second.selection.SelectOnlyCommitted(secondCrate);
  EXPECT_EQ(gFirstModeCommits, 1);
  EXPECT_EQ(gSecondModeCommits, 1);

  const Vector3 moved = CloneOffset(first.createSeams, *firstCrate);
  // A radius of 10 scales the direction (1, 2, 3) by -1, and the height is left out: (-1, -2, 0).
  EXPECT_FLOAT_EQ(moved.x, -1.0f);
  EXPECT_FLOAT_EQ(moved.y, -2.0f);
  EXPECT_FLOAT_EQ(moved.z, 0.0f);
  // Without a viewer direction there is no way to move, so the offset is zero in spite of the
  // radius.
  const Vector3 still = CloneOffset(second.createSeams, *secondCrate);
  EXPECT_FLOAT_EQ(still.x, 0.0f);
  EXPECT_FLOAT_EQ(still.y, 0.0f);
  EXPECT_FLOAT_EQ(still.z, 0.0f);
}

TEST_F(DocumentTest, ALoadStartsWithNothingSelectedAndNoJumpHistory) {
  EditorDocument document;
  Instance* crate = Add(document, "crate-00");
  document.selection.SelectOnly(crate);
  document.previousSelections.Push(crate);
  // The document is an observer of its own level, so this notification alone has to make it drop
  // the pointers into the old scene before the load replaces it.
  document.Notify(&LevelObserver::levelLoadStarting);
  EXPECT_TRUE(document.selection.Empty());
  EXPECT_EQ(document.selection.primary, nullptr);
  EXPECT_TRUE(document.previousSelections.Empty());
}

TEST_F(DocumentTest, CloseReleasesTheLevelAndEverythingThatPointsIntoIt) {
  EditorDocument document;
  // Needed because the name index and modified flag calls below take no document and act on the
  // bound one. Declared after the document, so the binding ends first.
  TestDocumentBinding binding(document);
  Instance* crate = Add(document, "crate-00");
  Add(document, "crate-01");
  // Finishing the load is what builds the name index here, so there is one for Close to drop.
  document.FinishLoad();
  ASSERT_TRUE(HasInstanceNameIndex());
  document.selection.SelectOnly(crate);
  document.previousSelections.Push(crate);
  ViewerPose pose;
  ASSERT_TRUE(document.bookmarks.Toggle(pose));
  SetLevelModified(true);
  std::vector<std::string> log;
  Recorder watcher("w", log);
  // Joins only after the preparations, so the log holds nothing but what Close sends.
  document.Subscribe(&watcher);

  document.Close();

  EXPECT_TRUE(document.level.instances.Empty());
  EXPECT_TRUE(document.selection.Empty());
  EXPECT_EQ(document.selection.primary, nullptr);
  EXPECT_TRUE(document.previousSelections.Empty());
  EXPECT_TRUE(document.bookmarks.Empty());
  EXPECT_FALSE(HasInstanceNameIndex());
  EXPECT_FALSE(LevelModified());
  const std::vector<std::string> heard = HeardBy(log, "w");
  // The history commits first, the level goes after the selection emptied.
  const std::vector<std::string> order = {"editStateClearing", "aboutToClose", "releaseStarting",
                                          "aboutToBeCleared"};
  // Keeps the four milestones in the order heard and skips the rest, so other events may fall
  // between them. A milestone that is missing, repeated or out of place still fails the
  // comparison.
  std::vector<std::string> seen;
  for (const std::string& event : heard)
    for (const std::string& wanted : order)
      if (event == wanted) seen.push_back(event);
  EXPECT_EQ(seen, order);
  EXPECT_NE(std::find(heard.begin(), heard.end(), "destroyed crate-00"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "destroyed crate-01"), heard.end());
  document.Unsubscribe(&watcher);
}

TEST_F(DocumentTest, ReleasingTheLevelKeepsTheBookmarks) {
  EditorDocument document;
  Instance* crate = Add(document, "crate-00");
  document.selection.SelectOnly(crate);
  ViewerPose pose;
  ASSERT_TRUE(document.bookmarks.Toggle(pose));
  // Unlike Close, this lets go of the level and the selection that points into it, but bookmarks
  // are plain poses without pointers to instances and can stay.
  document.ReleaseLevel();
  EXPECT_TRUE(document.level.instances.Empty());
  EXPECT_TRUE(document.selection.Empty());
  EXPECT_FALSE(document.bookmarks.Empty());
}

}  // namespace
}  // namespace qe
