// An instance keeps the placement its record was read with until an edit
// changes it: every placement edit, the instances it carries along and an
// undo's restore of a recorded placement count as edits.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/undo.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// A main instance "door" carrying one sub-instance, and an instance of the
// same mesh that is not linked to either; all three as read from a record.
struct ReadAssembly {
  std::unique_ptr<Mesh> mainMesh = MakeCubeMesh(1.0f, "door", 0x80000001u);
  std::unique_ptr<Mesh> partMesh = MakeCubeMesh(0.5f, "hinge", 0x80000002u);
  Instance main;
  Instance part;
  Instance bystander;

  ReadAssembly() {
    main.name = "door";
    main.mesh = mainMesh.get();
    main.position = Vector3(10, 0, 0);
    part.name = "door_hinge1";
    part.mesh = partMesh.get();
    part.position = Vector3(10, 1, 0);
    bystander.name = "door-01";
    bystander.mesh = mainMesh.get();
    mainMesh->subInstances = {&part};
    partMesh->masterInstance = &main;
    for (Instance* i : {&main, &part, &bystander}) {
      i->fromRecord = true;
      i->placementAsRead = true;
      i->UpdateBounds();
    }
  }
};

TEST(LoadedPlacementTest, EveryPlacementEditForgetsTheReadPlacement) {
  struct Case {
    const char* what;
    std::function<void(Instance&)> edit;
    bool carried;  // the sub-instance changes with the main instance
  } cases[] = {
      {"MoveTo", [](Instance& i) { i.MoveTo(Vector3(1, 2, 3)); }, true},
      {"TranslateBy", [](Instance& i) { i.TranslateBy(Vector3(0, 0, 1)); }, true},
      {"RotateBy",
       [](Instance& i) { i.RotateBy(QuaternionFromAxisAngle(Vector3(0, 0, 1), 0.5f), Vector3()); },
       true},
      {"SetRotation",
       [](Instance& i) { i.SetRotation(QuaternionFromAxisAngle(Vector3(1, 0, 0), 0.25f)); }, true},
      {"SetRotationFromEuler", [](Instance& i) { i.SetRotationFromEuler(Vector3(0, 0, 4.5f)); },
       true},
      {"ScaleBy", [](Instance& i) { i.ScaleBy(2.0f, Vector3(0, 0, 0)); }, true},
      {"SetUniformScale", [](Instance& i) { i.SetUniformScale(3.0f); }, true},
      // No factor leads from scale 0 to another: only the instance changes.
      {"SetUniformScale from 0",
       [](Instance& i) {
         i.scale = 0.0f;
         i.SetUniformScale(2.0f);
       },
       false},
      // An undo or redo puts back a recorded placement directly.
      {"RestorePlacement", [](Instance& i) { RestorePlacement(i, PlacementOf(i)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadAssembly a;
    c.edit(a.main);
    EXPECT_FALSE(a.main.placementAsRead);
    EXPECT_EQ(a.part.placementAsRead, !c.carried);
    EXPECT_TRUE(a.bystander.placementAsRead);
    // The model the record named is not a matter of placement.
    EXPECT_TRUE(a.main.fromRecord);
  }
}

}  // namespace
}  // namespace qe
