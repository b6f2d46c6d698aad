// The entity manager mode: turning with the rotation lock, scaling, lifting
// and nudging the selection, the pick flags, the seams the entities ask it
// through, and copying, pasting and deleting with the undo history. The
// level is the editor level fixture's (a tank 0x10 and a crate 0x11 on the
// map), the camera looks at the origin and the ground under a pixel is
// answered by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "device/input_event.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_view.h"
#include "editor/entities/entity_manager.h"
#include "editor/entities/entity_text.h"
#include "editor/history.h"
#include "editor/services.h"
#include "editor/tests/editor_level_fixture.h"
#include "entity/entity.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "gui/clipboard.h"
#include "gui/device_state.h"
#include "render/camera.h"
#include "render/tests/camera_guards.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"

// The test's track segments: locomotion is not part of the editor.
namespace Trajectory {
// It is a plain aggregate with two public ends, so eTrackSegments can build one from two points
// with braces and the railway test can read the ends back.
class eBasic {
 public:
  Vec2 a;
  Vec2 b;
};
}  // namespace Trajectory

namespace EditorTests {
namespace {

using SceneEditor::eEntityManager;
namespace History = SceneEditor::History;

// Radians in one degree (pi / 180). The angles handed to the mode and read from the matrices are
// in radians, so the lock's 10 degrees become about 0.1745.
constexpr float kEntityDegree = 0.017453292f;

// Drives the mode by calling its input handlers directly, with no window behind them. What the
// mode asks for besides the event (mouse position, modifier keys, the ground under a pixel) is
// answered from mouse_, modifiers_ and ground_, so a test steers it by assigning those fields
// before a press or a move.
class EntityManager : public EditorLevel {
 protected:
  void SetUp() override {
    EditorLevel::SetUp();
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
    camera.Update("test");
    // The lambdas read the fields at the moment of the call, so assigning mouse_ or modifiers_
    // takes effect at once. They capture the fixture and GUI is given the address of reads_, so
    // TearDown has to take them out again.
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    // The default answer goes through the perspective camera, which is why the camera is set up
    // and updated above. Tests that need exact coordinates put their own function in ground_.
    ground_ = [](const tPoint2<int>& pixel) {
      const Vec3 view = Scene::PixelToView(pixel);
      return eCamera::Perspective().Unproject(Vec2(view.x, view.y), 0.0f);
    };
    // The hook looks ground_ up at each pick, so a test can replace that function midway without
    // installing the hook again. It returns true for any pixel, so a pick does not miss here.
    Scene::SetPickForTests([this](const tPoint2<int>& pixel, Vec3& out) {
      out = ground_(pixel);
      return true;
    });
    mode_ = SceneEditor::EntityManager();
    ASSERT_NE(mode_, nullptr);
    // Selection and history start empty, which lets the tests compare exact counts and use index 0
    // for the first operation they cause.
    mode_->Selection().Clear();
    History::Clear(6);
  }
  void TearDown() override {
    // A fresh mode for the next test.
    eSceneControl::Remove(eTag(eEntityManager::kModeName));
    // Both hooks refer to this fixture's fields, so they are withdrawn before the fixture goes;
    // otherwise a later pick or device read would call into a destroyed object.
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    EditorLevel::TearDown();
  }

  static eGameEntity* Tank() { return Scene::FindEntity(0x10); }
  static eGameEntity* Crate() { return Scene::FindEntity(0x11); }
  // Replaces the selection and keeps the order of the list, which matters where a test compares
  // the selection with a vector of entities.
  void Select(std::initializer_list<eEntity*> entities) {
    mode_->Selection().Clear();
    for (eEntity* entity : entities) mode_->Selection().Select(static_cast<eResource*>(entity), true);
  }
  // The stored position is changed before the handler runs, so the position passed in and the one
  // the mode may poll are the same.
  void Move(int x, int y) {
    mouse_ = tPoint2<int>(x, y);
    mode_->OnMouseMove(mouse_);
  }
  // The modifiers go into the event and into the polled state, because the mode can read either.
  // The polled state is put back to 0 afterwards, so a Ctrl used for a copy does not linger into
  // the next press. The result tells whether the mode handled the key.
  bool Down(int32_t key, uint32_t modifiers = 0) {
    modifiers_ = modifiers;
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    const bool handled = mode_->OnInputDown(event);
    modifiers_ = 0;
    return handled;
  }
  void Up(int32_t key, uint32_t modifiers = 0) {
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    (void)mode_->OnInputUp(event);
  }
  static size_t SceneEntityCount() { return Scene::GetCurrent()->GetEntities().size(); }
  // Index 0 is the oldest operation, so the names come out in the order in which the operations
  // were made.
  static std::vector<std::string> HistoryNames() {
    std::vector<std::string> names;
    for (size_t i = 0; i < History::GetCount(); ++i) names.emplace_back(History::GetOperation(i)->GetName());
    return names;
  }
  // The heading of the ground under pixel x: x tenths of a degree about
  // the origin (where the selection stands), 100 units out.
  void PolarGround() {
    // Pixel 140 means 14 degrees and gives about (97.0, 24.2, 0). The pixel's y is ignored, so
    // tests can sweep along x alone.
    ground_ = [](const tPoint2<int>& pixel) {
      const float a = static_cast<float>(pixel.x) * 0.1f * kEntityDegree;
      return Vec3(100.0f * std::cos(a), 100.0f * std::sin(a), 0.0f);
    };
  }
  // The angle of the matrix's first row in the ground plane, in radians from -pi to pi; the
  // identity gives 0. A uniform scale cancels out, as atan2 depends on the ratio of the two
  // components.
  static float Heading(const eEntity* entity) {
    const Mat34& world = entity->GetWorldMatrix();
    return std::atan2(world.R0.y, world.R0.x);
  }

  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{320, 240};
  uint32_t modifiers_ = 0;
  std::function<Vec3(const tPoint2<int>&)> ground_;
  // The set-up sets only some of the scene camera's values, and picks
  // through it.
  const RenderTests::eFreshPerspective camera_;
  // Not owned by the fixture: TearDown removes the mode by its name, and the pointer must not be
  // used after that.
  eEntityManager* mode_ = nullptr;
};

// --- Turning, scaling, lifting, nudging ----------------------------------------------------------

TEST_F(EntityManager, TheRotationLockTurnsWholeStepsAndASmallSweepDoesNotAdvance) {
  ASSERT_NE(Crate(), nullptr);
  // Puts the crate at the origin with heading 0. PolarGround measures its angles about the origin,
  // so the crate has to stand there for the sweep and the turn to agree.
  Crate()->WorldMatrix() = Mat34::Identity;
  Select({Crate()});
  PolarGround();
  mode_->SetLockEnabled(true);
  mode_->SetLockAngle(10.0f * kEntityDegree);
  mouse_ = tPoint2<int>(0, 0);
  ASSERT_TRUE(Down(eEntityManager::kKeyZ));
  ASSERT_EQ(mode_->GetState(), eEntityManager::kStateTurnEach);
  EXPECT_NEAR(mode_->GetLastAngle(), 0.0f, 1e-5f);
  Move(140, 0);  // a 14 degree sweep
  EXPECT_NEAR(Heading(Crate()), 10.0f * kEntityDegree, 1e-4f) << "one whole step";
  EXPECT_NEAR(mode_->GetLastAngle(), 14.0f * kEntityDegree, 1e-4f) << "the cursor's angle is stored, not the step's";
  Move(180, 0);  // 4 degrees more: rounds to no step
  EXPECT_NEAR(Heading(Crate()), 10.0f * kEntityDegree, 1e-4f);
  EXPECT_NEAR(mode_->GetLastAngle(), 14.0f * kEntityDegree, 1e-4f) << "a turn of 0 does not advance the stored angle";
  // The steps come from rounding the sweep since the stored angle: 14 / 10 gives one step, (18 -
  // 14) / 10 = 0.4 gives none, (20 - 14) / 10 = 0.6 gives one. Had the second move stored 18, only
  // 2 degrees would be left here and the crate would stay at 10.
  Move(200, 0);  // 6 degrees from the stored angle: one step
  EXPECT_NEAR(Heading(Crate()), 20.0f * kEntityDegree, 1e-4f);
  Up(eEntityManager::kKeyZ);
  EXPECT_EQ(mode_->GetState(), eEntityManager::kStateNone);
  // The whole hold is one operation although the crate turned twice, so the single undo below
  // takes it from 20 degrees back to 0.
  EXPECT_EQ(HistoryNames(), std::vector<std::string>{"Placement"});
  History::Undo();
  EXPECT_NEAR(Heading(Crate()), 0.0f, 1e-5f);
}

TEST_F(EntityManager, HoldingSScalesByTheMouseAndStaysWithinTheLimits) {
  Select({Crate()});
  // Moving left enlarges and moving right shrinks: from 1, 300 pixels left give 2 and 150 right
  // give 0.5. The last two cases would pass the limits and stop at 10 and 0.1.
  const struct {
    float start;
    int dx;
    float expected;
  } cases[] = {{1.0f, -300, 2.0f}, {1.0f, 150, 0.5f}, {9.5f, -300, 10.0f}, {0.5f, 300, 0.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " moved " << c.dx);
    Crate()->SetScale(c.start);
    // The last round left the mouse elsewhere. The change is measured from where the mouse stands
    // at the press, so it is put back before the key goes down.
    mouse_ = tPoint2<int>(320, 240);
    ASSERT_TRUE(Down(eEntityManager::kKeyS));
    Move(320 + c.dx, 240);
    Up(eEntityManager::kKeyS);
    EXPECT_NEAR(Crate()->GetScale(), c.expected, 1e-4f);
  }
  EXPECT_EQ(History::GetOperation(0)->GetName(), std::string("Props"));
}

TEST_F(EntityManager, HoldingALiftsHalfAUnitPerPixelUp) {
  Select({Crate(), Tank()});
  // Both heights are noted first because the lift is added to what each entity had. Screen y grows
  // downwards, so going from 300 to 290 is 10 pixels up, or 5 units for both.
  const float crate = Crate()->GetPosition().z;
  const float tank = Tank()->GetPosition().z;
  mouse_ = tPoint2<int>(300, 300);
  ASSERT_TRUE(Down(eEntityManager::kKeyA));
  EXPECT_TRUE(Entity::EditorCalls().isDragging());
  Move(300, 290);
  Up(eEntityManager::kKeyA);
  EXPECT_FALSE(Entity::EditorCalls().isDragging());
  EXPECT_NEAR(Crate()->GetPosition().z, crate + 5.0f, 1e-4f);
  EXPECT_NEAR(Tank()->GetPosition().z, tank + 5.0f, 1e-4f);
}

TEST_F(EntityManager, ArrowsMoveOneUnitAlongAndAcrossTheCamerasGroundHeading) {
  Select({Crate()});
  // The desktop repeats a held arrow to the scene view only while the mode
  // asks for repeats (500 ms, then every 20 ms: the desktop's own timing).
  eSceneView view;
  // Constructing the view registers it as the instance, and through that instance the mode's wish
  // for repeats becomes visible in flags2.
  ASSERT_EQ(eSceneView::Instance(), &view);
  ASSERT_TRUE(Down(eEntityManager::kKeyUp));
  EXPECT_TRUE(view.flags2 & eDialog::kTakesRepeats);
  EXPECT_EQ(mode_->GetState(), eEntityManager::kStateNudge);
  Up(eEntityManager::kKeyUp);
  EXPECT_FALSE(view.flags2 & eDialog::kTakesRepeats);
  EXPECT_EQ(mode_->GetState(), eEntityManager::kStateNone);
  for (float heading : {0.0f, 0.7f, 2.5f, -1.9f}) {
    SCOPED_TRACE(heading);
    eCamera& camera = eCamera::Perspective();
    camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
    camera.SetYawAngle(heading);
    camera.Update("test");
    // The expected direction is taken from the camera's eye and target with the height dropped,
    // not from the yaw, so the test makes no assumption about where yaw 0 points. It is scaled to
    // length 1 below because one press moves one unit.
    const Vec3 view(camera.GetTarget().x - camera.GetEye().x, camera.GetTarget().y - camera.GetEye().y, 0.0f);
    const float length = std::sqrt(view.x * view.x + view.y * view.y);
    const Vec3 ahead(view.x / length, view.y / length, 0.0f);
    const struct {
      int32_t key;
      Vec3 step;
    } cases[] = {{eEntityManager::kKeyUp, ahead},
                 {eEntityManager::kKeyDown, Vec3(-ahead.x, -ahead.y, 0.0f)},
                 // Sideways as the world's axes turn on screen: x to y is a
                 // clockwise quarter in the view from above.
                 {eEntityManager::kKeyRight, Vec3(-ahead.y, ahead.x, 0.0f)},
                 {eEntityManager::kKeyLeft, Vec3(ahead.y, -ahead.x, 0.0f)}};
    for (const auto& c : cases) {
      const Vec3 before = Crate()->GetPosition();
      ASSERT_TRUE(Down(c.key));
      // A held arrow arrives as further presses without a release between them. Two presses and
      // one release must give two units, which is why the steps below are doubled.
      ASSERT_TRUE(Down(c.key)) << "a repeated press";
      Up(c.key);
      const Vec3 after = Crate()->GetPosition();
      EXPECT_NEAR(after.x - before.x, 2.0f * c.step.x, 1e-3f) << c.key;
      EXPECT_NEAR(after.y - before.y, 2.0f * c.step.y, 1e-3f) << c.key;
      EXPECT_NEAR(after.z, before.z, 1e-4f) << "heights stay";
    }
  }
}

// --- Picking -----------------------------------------------------------------------------------

TEST_F(EntityManager, SelectionFlagsFollowTheModifiersAndTheDocument) {
  using M = eEntityManager;
  // In these rows Ctrl takes bit 0x400 away in documents 1 and 2 (0x419 to 0x19, 0x51E to 0x11E).
  // Alt depends on the document: in 1 it adds 0x80, in 2 it removes 0x04 (0x11E to 0x11A).
  const struct {
    uint32_t modifiers;
    int32_t document;
    int flags;
  } cases[] = {{0, 1, 0x419},
               {M::kModCtrl, 1, 0x19},
               {M::kModAlt, 1, 0x499},
               {0, 2, 0x51E},
               {M::kModCtrl, 2, 0x11E},
               {M::kModCtrl | M::kModAlt, 2, 0x11A},
               {M::kModShift, 0, 0x418},
               {M::kModShift | M::kModCtrl, 0, 0x18}};
  for (const auto& c : cases) {
    EXPECT_EQ(eEntityManager::SelectionFlagsFor(c.modifiers, c.document), c.flags)
        << std::hex << c.modifiers << " in " << c.document;
  }
  // Without Shift the selection is cleared first; Shift adds to it.
  Select({Crate()});
  // Set directly, since SelectionFlags() takes no event and reads the polled modifier keys. The
  // call is made here for its effect on the selection, so its result is dropped.
  modifiers_ = M::kModShift;
  (void)mode_->SelectionFlags();
  EXPECT_EQ(mode_->Selection().GetCount(), 1);
  modifiers_ = 0;
  (void)mode_->SelectionFlags();
  EXPECT_EQ(mode_->Selection().GetCount(), 0);
}

// --- The seams -----------------------------------------------------------------------------------

TEST_F(EntityManager, TheEntitiesAndPlacementSeeTheModesSelection) {
  Select({Tank(), Crate()});
  // The same order as in Select above: the vectors are compared element by element, so both seams
  // must hand the entities on in selection order.
  const std::vector<eEntity*> expected{Tank(), Crate()};
  EXPECT_EQ(Entity::EditorCalls().getSelection(), expected) << "the texture-modifier choices";
  EXPECT_EQ(Entity::SelectionCalls().getEditorSelection(), expected) << "g_link";
}

TEST_F(EntityManager, ObstaclesAreNotPublishedWhileTheModeWorksAndAreWhenItStops) {
  eGameEntity* crate = Crate();
  ASSERT_FALSE(crate->HasState(eEntity::StateQuantable));
  // The flag is cleared beforehand so that finding it set after the release can only come from the
  // mode's publishing. The crate must also not be quantable, as asserted above.
  crate->SetObstaclesStatic(false);
  ASSERT_FALSE(crate->HasFlag(eGameEntity::FlagObstaclesStatic));
  Select({crate});
  mouse_ = tPoint2<int>(300, 300);
  ASSERT_TRUE(Down(eEntityManager::kKeyA));
  EXPECT_TRUE(Entity::EditorCalls().holdsPublishing());
  Move(300, 280);
  EXPECT_FALSE(crate->HasFlag(eGameEntity::FlagObstaclesStatic)) << "moved while held back";
  Up(eEntityManager::kKeyA);
  EXPECT_FALSE(Entity::EditorCalls().holdsPublishing());
  EXPECT_TRUE(crate->HasFlag(eGameEntity::FlagObstaclesStatic)) << "published once the mode stops";
}

// --- Clipboard, deletion and the history ---------------------------------------------------------

TEST_F(EntityManager, CopyLogsTheCountAndKeepsTheSaveFlags) {
  // Set before the copy and read again after it, so a copy that left the scene record's flags
  // changed would show.
  Scene::Record().saveFlags = 0x2A;
  Select({Tank(), Crate()});
  // The clipboard outlives a single test, so it is emptied first; the names found below then come
  // from this copy.
  GUI::CopyToClipboard("");
  ASSERT_TRUE(Down(eEntityManager::kKeyC, eEntityManager::kModCtrl));
  EXPECT_EQ(Scene::Record().saveFlags, 0x2Au);
  const std::string text = GUI::PasteFromClipboard();
  EXPECT_NE(text.find("\"tank\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"crate\""), std::string::npos) << text;
  EXPECT_NE(log_.Content().find("Clipboard copy: 2 entities"), std::string::npos) << log_.Content();
  EXPECT_EQ(History::GetCount(), 0u) << "a copy changes nothing";
}

TEST_F(EntityManager, PasteCentresTheFreeEntitiesOnTheCursorAndRecordsASpawn) {
  // The two differ on both axes, so a mistake on either would show. Their centre is (50, 25).
  Tank()->WorldMatrix().T = Vec3(100.0f, 0.0f, 0.0f);
  Tank()->NotifyTransform();
  Crate()->WorldMatrix().T = Vec3(0.0f, 50.0f, 0.0f);
  Crate()->NotifyTransform();
  Select({Tank(), Crate()});
  ASSERT_TRUE(Down(eEntityManager::kKeyC, eEntityManager::kModCtrl));
  const size_t before = SceneEntityCount();
  const Vec3 cursor(400.0f, -300.0f, 0.0f);
  ground_ = [cursor](const tPoint2<int>&) { return cursor; };
  ASSERT_TRUE(Down(eEntityManager::kKeyV, eEntityManager::kModCtrl));
  ASSERT_EQ(SceneEntityCount(), before + 2);
  EXPECT_NE(log_.Content().find("Clipboard paste: 2 entities"), std::string::npos) << log_.Content();
  // The paste selects the new entities in the order in which they were copied, so the first is the
  // tank's copy and the second the crate's.
  const std::vector<eEntity*> pasted = mode_->Selection().GetEntities();
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_NE(pasted[0], Tank());
  EXPECT_NE(pasted[1], Crate());
  // The group is shifted by cursor minus centre, (400, -300) - (50, 25) = (350, -325). The tank's
  // copy lands at (450, -325) and the crate's at (350, -275).
  const Vec3 a = pasted[0]->GetPosition();
  const Vec3 b = pasted[1]->GetPosition();
  EXPECT_NEAR((a.x + b.x) / 2.0f, cursor.x, 1e-3f);
  EXPECT_NEAR((a.y + b.y) / 2.0f, cursor.y, 1e-3f);
  EXPECT_NEAR(a.x - b.x, 100.0f, 1e-3f) << "the group keeps its shape";
  EXPECT_EQ(mode_->GetState(), eEntityManager::kStatePressed) << "the group follows the mouse";
  EXPECT_EQ(mode_->GetDragState(), eEntityManager::kDragPressOnly);
  ASSERT_GE(History::GetCount(), 1u);
  EXPECT_EQ(History::GetOperation(0)->GetName(), std::string("Spawn"));
  // The group is put down before anything is undone. How many operations the paste has left is not
  // fixed here, hence the lower bound above and the loop that undoes until nothing is applied.
  mode_->OnRelease();
  while (History::LastApplied()) History::Undo();
  EXPECT_EQ(SceneEntityCount(), before) << "undo removes the pasted entities";
}

// Track segments as locomotion makes them: straight lines that keep their
// ends, deleted when the piece lets them go.
class eTrackSegments {
 public:
  // The bound functions hold this object's address, so it has to live as long as a railway piece
  // may make a segment or let one go.
  eTrackSegments() {
    Entity::eLocomotionCalls& calls = Entity::LocomotionCalls();
    calls.makeLine.Bind([this](const Vec2& a, const Vec2& b) {
      ++live;
      return new Trajectory::eBasic{a, b};
    });
    calls.deleteTrajectory.Bind([this](Trajectory::eBasic* segment) {
      --live;
      delete segment;
    });
  }
  // Unbinding matters because the calls are shared by the whole program: left bound, they would
  // count into a destroyed object.
  ~eTrackSegments() {
    Entity::LocomotionCalls().makeLine.Unbind();
    Entity::LocomotionCalls().deleteTrajectory.Unbind();
  }
  // A copy would not be the object that the bound calls count into, and its destructor would
  // unbind the original's calls.
  eTrackSegments(const eTrackSegments&) = delete;
  eTrackSegments& operator=(const eTrackSegments&) = delete;

  // Segments made minus segments deleted. With one piece of one path it must be 1 after a move; 2
  // would mean that the replaced segment was not released.
  int live = 0;
};

// The level with a bus 0x12 whose one place seats its rider inside, hidden,
// the rider 0x13, a crate, and a straight railway piece 0x14 of 100 units.
class EntityManagerWithCarriers : public EntityManager {
 protected:
  void WriteMoreFiles() override {
    Write("entity/bus.def", R"({game_entity {Skeleton {Bone "body"}} {Placer {Place "passenger"}}})");
    // The single path joins link point 0 at (0, 0) to link point 1 at (100, 0), so the piece has
    // one segment, number 0, in that direction.
    Write("entity/rail.def", R"({game_entity {Skeleton {Bone "track"}}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 100 0} {Path 0 1}}})");
    // This map repeats the tank 0x10 and the crate 0x11, since Tank() and Crate() find them by
    // those ids.
    Write("map/test/map", R"({map
  {Entity "tank" 0x10}
  {Entity "crate" 0x11}
  {Entity "bus" 0x12}
  {Entity "crate" 0x13}
  {Entity "rail" 0x14}
})");
  }
  static eGameEntity* Bus() { return Scene::FindEntity(0x12); }
  static eGameEntity* Rider() { return Scene::FindEntity(0x13); }
  static eGameEntity* Rail() { return Scene::FindEntity(0x14); }

  // Bound until the level is unloaded, which lets the pieces' segments go.
  eTrackSegments tracks_;
};

TEST_F(EntityManagerWithCarriers, APastedPassengerStaysSeatedAndOnlyTheFreeOnesAreCentred) {
  Bus()->WorldMatrix().T = Vec3(100.0f, 0.0f, 0.0f);
  Bus()->NotifyTransform();
  Crate()->WorldMatrix().T = Vec3(0.0f, 50.0f, 0.0f);
  Crate()->NotifyTransform();
  ASSERT_TRUE(Bus()->GetPlacer().TakePlace(Rider(), 0));
  ASSERT_TRUE(Rider()->IsLinked());
  // The rider is selected as well, so three entities are copied, though later only the two free
  // ones are selected and centred.
  Select({Bus(), Crate(), Rider()});
  ASSERT_TRUE(Down(eEntityManager::kKeyC, eEntityManager::kModCtrl));
  const size_t before = SceneEntityCount();
  const Vec3 cursor(400.0f, -300.0f, 0.0f);
  ground_ = [cursor](const tPoint2<int>&) { return cursor; };
  ASSERT_TRUE(Down(eEntityManager::kKeyV, eEntityManager::kModCtrl));
  ASSERT_EQ(SceneEntityCount(), before + 3);
  // The log file ends its lines with CR LF.
  EXPECT_NE(log_.Content().find("Clipboard paste: 3 entities\r\n"), std::string::npos) << log_.Content();

  // The pasted bus holds a pasted rider; the originals keep theirs.
  const std::vector<tRef<eGameEntity>>& all = Scene::GetCurrent()->GetEntities();
  std::vector<eGameEntity*> pasted;
  // New entities are added at the end of the scene's list, so those from index before onwards are
  // the pasted ones.
  for (size_t i = before; i < all.size(); ++i) pasted.push_back(all[i].Get());
  eGameEntity* bus = nullptr;
  eGameEntity* crate = nullptr;
  eGameEntity* rider = nullptr;
  for (eGameEntity* entity : pasted) {
    // The copies are told apart by their role: an occupied place marks the bus, a link marks the
    // rider, and what remains is the crate. If the rider came back unseated, no entity would pass
    // as bus or rider and the assertions below would fail.
    if (!entity->GetPlacer().IsSharedEmpty()) {
      bus = entity;
    } else if (entity->IsLinked()) {
      rider = entity;
    } else {
      crate = entity;
    }
  }
  ASSERT_NE(bus, nullptr);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(rider, nullptr) << "the passenger came back seated";
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[0].GetOccupant(), rider);
  EXPECT_EQ(Bus()->GetPlacer().GetPlaces()[0].GetOccupant(), Rider());

  // The two free ones are centred on the cursor as a group; the rider is
  // not moved on its own but rides with the bus.
  const std::vector<eEntity*> selected = mode_->Selection().GetEntities();
  EXPECT_EQ(selected.size(), 2u);
  const Vec3 a = bus->GetPosition();
  const Vec3 b = crate->GetPosition();
  EXPECT_NEAR((a.x + b.x) / 2.0f, cursor.x, 1e-3f);
  EXPECT_NEAR((a.y + b.y) / 2.0f, cursor.y, 1e-3f);
  EXPECT_NEAR(a.x - b.x, 100.0f, 1e-3f);
  EXPECT_NEAR(a.y - b.y, -50.0f, 1e-3f);
  // Seated inside, the rider does not follow the bus's matrix: the paste
  // must leave it where its copy was, not shift it with the free ones.
  const Vec3 seat = rider->GetPosition();
  const Vec3 original = Rider()->GetPosition();
  EXPECT_NEAR(seat.x, original.x, 1e-3f);
  EXPECT_NEAR(seat.y, original.y, 1e-3f);
  mode_->OnRelease();
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[0].GetOccupant(), rider) << "still seated after the group is put down";
  while (History::LastApplied()) History::Undo();
  // Entities that are removed but still listed are dropped first, so that the comparison counts
  // just what is left in the scene.
  Scene::GetCurrent()->PurgeRemovedEntities();
  EXPECT_EQ(SceneEntityCount(), before) << "undo removes all three, the rider with its bus";
}

TEST_F(EntityManagerWithCarriers, ARailwayPieceMovedByTheModeHasItsSegmentAtTheNewPlace) {
  // Tells the piece where it stands before it is moved, as the test expects an earlier segment
  // that the move replaces.
  Rail()->NotifyTransform();
  Entity::eRailway* rail = Entity::eRailway::Find(Rail());
  ASSERT_NE(rail, nullptr);
  Select({Rail()});
  // A right click with the piece selected puts it on the ground there.
  const Vec3 target(300.0f, 200.0f, 0.0f);
  ground_ = [target](const tPoint2<int>&) { return target; };
  (void)Down(eEntityManager::kRightButton);
  Up(eEntityManager::kRightButton);
  ASSERT_NEAR(Rail()->GetPosition().x, target.x, 1e-3f);
  ASSERT_NEAR(Rail()->GetPosition().y, target.y, 1e-3f);
  const Trajectory::eBasic* segment = rail->GetSegment(0);
  ASSERT_NE(segment, nullptr);
  // The link points are local to the piece: at (300, 200) the ends (0, 0) and (100, 0) become
  // (300, 200) and (400, 200).
  EXPECT_NEAR(segment->a.x, 300.0f, 1e-3f);
  EXPECT_NEAR(segment->a.y, 200.0f, 1e-3f);
  EXPECT_NEAR(segment->b.x, 400.0f, 1e-3f);
  EXPECT_NEAR(segment->b.y, 200.0f, 1e-3f);
  EXPECT_EQ(tracks_.live, 1) << "the old segment went";

  // Turned by the mode (C held, the mouse sweeping about it), the segment
  // turns with it.
  const Vec3 centre = target;
  ground_ = [centre](const tPoint2<int>& pixel) {
    const float a = static_cast<float>(pixel.x) * 0.1f * kEntityDegree;
    return Vec3(centre.x + 100.0f * std::cos(a), centre.y + 100.0f * std::sin(a), 0.0f);
  };
  // Puts the mouse at heading 0 about the piece before C goes down, so the sweep starts from
  // there; pixel 900 is then 90 degrees.
  Move(0, 240);
  ASSERT_TRUE(Down(eEntityManager::kKeyC));
  Move(900, 240);  // 90 degrees
  Up(eEntityManager::kKeyC);
  // Fetched again because a turn replaces the segment and deletes the old one, leaving the earlier
  // pointer dangling. The new one should run from (300, 200) to (300, 300).
  segment = rail->GetSegment(0);
  ASSERT_NE(segment, nullptr);
  EXPECT_NEAR(segment->b.x - segment->a.x, 0.0f, 1e-2f);
  EXPECT_NEAR(segment->b.y - segment->a.y, 100.0f, 1e-2f);
}

TEST_F(EntityManagerWithCarriers, APiecePlacedWithinAMetreOfAnotherSnapsOntoItsLinkPoint) {
  Rail()->NotifyTransform();  // the piece at the origin: its ends at 0 and 100
  // The existing piece ends at x = 100. Clicks 18 units to either side of it snap onto it, while
  // 21 units away the piece stays where it was put, so the limit lies between the two.
  const struct {
    float x;         // where the click puts the new piece's first end
    float expected;  // where it ends up
  } cases[] = {{118.0f, 100.0f}, {82.0f, 100.0f}, {121.0f, 121.0f}};
  mode_->Choose("rail", eTag());
  ASSERT_TRUE(mode_->IsHolding());
  for (const auto& c : cases) {
    const Vec3 at(c.x, 0.0f, 0.0f);
    ground_ = [at](const tPoint2<int>&) { return at; };
    const size_t before = SceneEntityCount();
    (void)Down(eEntityManager::kLeftButton);
    Up(eEntityManager::kLeftButton);
    ASSERT_EQ(SceneEntityCount(), before + 1) << c.x;
    // The entity just spawned is the last in the scene's list.
    eGameEntity* placed = Scene::GetCurrent()->GetEntities().back().Get();
    EXPECT_NEAR(placed->GetPosition().x, c.expected, 1e-3f) << c.x;
    Entity::eRailway* rail = Entity::eRailway::Find(placed);
    ASSERT_NE(rail, nullptr);
    ASSERT_FALSE(rail->GetWorldPoints().empty());
    EXPECT_NEAR(rail->GetWorldPoints()[0].x, c.expected, 1e-3f) << c.x;
    // Each case must meet the original piece alone: a piece left behind at 100 would offer its own
    // ends, at 100 and 200, to the next one.
    placed->Remove(0);
    Scene::GetCurrent()->PurgeRemovedEntities();
  }
}

TEST_F(EntityManager, RefusedClipboardTextsLeaveTheSceneAndTheHistoryAlone) {
  // Files a pasted text might try to read: each would be a good paste.
  Write("entity/nothing.set", "");
  Write("entity/pasted.set", "{Entity \"crate\" 0x23}");
  Select({Crate()});
  ASSERT_TRUE(Down(eEntityManager::kKeyC, eEntityManager::kModCtrl));
  const std::string copied = GUI::PasteFromClipboard();
  ASSERT_FALSE(copied.empty());
  // One operation already there, so that a change would show.
  Select({Tank()});
  mouse_ = tPoint2<int>(300, 300);
  // A press and release without any movement still records an operation, which gives the history
  // its one entry; the copy before it recorded none.
  ASSERT_TRUE(Down(eEntityManager::kKeyA));
  Up(eEntityManager::kKeyA);
  ASSERT_EQ(History::GetCount(), 1u);
  // A good copy padded with spaces to exactly 2,097,152 bytes. The text before the padding is
  // valid, so its size is the reason for refusing it.
  const std::string big = copied + std::string((size_t{2} << 20) - copied.size(), ' ');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"junk", "{Entity \"crate\" 0x20 {junk"},
      {"not an entity block", "{Players}"},
      {"a good block, then a damaged one", copied + "{Entity \"crate\" 0x21 {"},
      {"2 MiB", big},
      {"an Extension", "{Entity \"crate\" 0x22 {Extension \"/entity/nothing.set\"}}"},
      {"an include", "(include \"/entity/pasted.set\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = SceneEntityCount();
    GUI::CopyToClipboard(c.text);
    // A refused paste still counts as a handled key. It is also all or nothing: with a good block
    // followed by a damaged one, the good one must not appear either.
    ASSERT_TRUE(Down(eEntityManager::kKeyV, eEntityManager::kModCtrl));
    EXPECT_EQ(SceneEntityCount(), before);
    EXPECT_EQ(History::GetCount(), 1u);
    EXPECT_EQ(mode_->Selection().GetEntities(), std::vector<eEntity*>{Tank()});
    EXPECT_EQ(mode_->GetState(), eEntityManager::kStateNone);
  }
  const std::string logged = log_.Content();
  EXPECT_NE(logged.find("Entities deserialization error: "), std::string::npos) << logged;
  EXPECT_NE(logged.find("Text may not open files"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Clipboard paste: 0 entities"), std::string::npos) << logged;
}

TEST_F(EntityManager, SpawnPlacementAndDeleteAppearInTheHistoryAndEvent1011ClearsIt) {
  mode_->Choose("crate", eTag());
  ASSERT_TRUE(mode_->IsHolding());
  ASSERT_NE(mode_->GetHeldModel(), nullptr);
  const size_t before = SceneEntityCount();
  mouse_ = tPoint2<int>(200, 200);
  (void)Down(eEntityManager::kLeftButton);
  Up(eEntityManager::kLeftButton);
  ASSERT_EQ(SceneEntityCount(), before + 1);
  EXPECT_TRUE(mode_->IsHolding()) << "further clicks spawn further copies";
  // Replaces the selection with the map's own crate 0x11, so the lift and the deletion below act
  // on it and not on the copy just spawned.
  Select({Crate()});
  ASSERT_TRUE(Down(eEntityManager::kKeyA));
  Up(eEntityManager::kKeyA);
  ASSERT_TRUE(Down(eEntityManager::kKeyDelete));
  // Without this the deleted crate could still be listed; after it, the lookup by id must fail,
  // which shows that the undo below really brings the crate back.
  Scene::GetCurrent()->PurgeRemovedEntities();
  EXPECT_EQ(Crate(), nullptr);
  EXPECT_EQ(HistoryNames(), (std::vector<std::string>{"Spawn", "Placement", "Delete"}));
  History::Undo();
  EXPECT_NE(Crate(), nullptr) << "the deleted crate comes back";

  eEvent event;
  // The event is broadcast and not passed to the mode. Undoing the deletion left the spawn and the
  // placement applied, so a count of 0 afterwards is the event's doing.
  event.id = eEntityManager::kEventSceneInitialised;
  eEvent::Send(event);
  EXPECT_EQ(History::GetCount(), 0u);
  EXPECT_TRUE(History::IsClean(1));
  EXPECT_TRUE(History::IsClean(2));
}

// A spawned actor is handed to the player the designer works as; an entity
// that is no actor is not.
TEST_F(EntityManager, ASpawnedActorJoinsTheCurrentPlayer) {
  std::vector<uint8_t> given;
  eActor* const actor = reinterpret_cast<eActor*>(&given);  // opaque: only passed through
  for (const bool isActor : {false, true}) {
    SCOPED_TRACE(isActor);
    given.clear();
    // Bound anew in each round, because the lambdas refer to isActor, which lives for one round
    // only. In the first round the entity is no actor and changePlayer must not be called, so
    // given stays empty.
    Scene::ActorCalls().fromEntity.Bind([&](eEntity*) { return isActor ? actor : nullptr; });
    SceneEditor::Services::Actors().changePlayer.Bind([&](eActor* who, uint8_t player) {
      EXPECT_EQ(who, actor);
      given.push_back(player);
    });
    Scene::SetCurrentPlayer(Scene::ePlayerId(static_cast<unsigned char>(3)));
    mode_->Choose("crate", eTag());
    mouse_ = tPoint2<int>(200, 200);
    (void)Down(eEntityManager::kLeftButton);
    Up(eEntityManager::kLeftButton);
    EXPECT_EQ(given, isActor ? std::vector<uint8_t>{3} : std::vector<uint8_t>{});
  }
  // The calls and the current player are shared by the whole program. The lambdas refer to this
  // test's locals, so they are unbound before those go, and the player is reset for the tests that
  // follow.
  Scene::ActorCalls().fromEntity.Unbind();
  SceneEditor::Services::Actors().changePlayer.Unbind();
  Scene::SetCurrentPlayer(Scene::ePlayerId());
}

// An unknown name is reported in the log and leaves the mode not holding anything, so a click
// after it has nothing to spawn.
TEST_F(EntityManager, AChoiceWithoutPrototypeWarnsAndHoldsNothing) {
  mode_->Choose("no_such_thing", eTag());
  EXPECT_FALSE(mode_->IsHolding());
  EXPECT_NE(log_.Content().find("Can't spawn entity no_such_thing"), std::string::npos) << log_.Content();
}

}  // namespace
}  // namespace EditorTests
