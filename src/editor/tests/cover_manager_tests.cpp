// The cover mode over a mission world (no terrain: every height 0) seen by
// the scene camera, with the mouse and the modifiers answered by the test
// and the ground under a pixel found on the camera's ray at height 0. The
// cover database is the stand-in that keeps the handed-back list in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/handlers.h"
#include "dda/request.h"
#include "dda/server.h"
#include "device/input_event.h"
#include "editor/control/pick_point.h"
#include "editor/mission/cover_manager.h"
#include "editor/services.h"
#include "editor/tests/history_marks.h"
#include "gui/device_state.h"
#include "io/memory_stream.h"
#include "io/sdl_writer.h"
#include "mission/tests/mission_actor_fixture.h"
#include "render/camera.h"
#include "render/tests/camera_guards.h"
#include "testsupport/core/log_capture.h"

namespace EditorTests {
namespace {

using Cover::eRecord;
using SceneEditor::CoverList;
using SceneEditor::eCoverManager;

// Leaves flags at its default, without kAutomatic, and that alone makes the cover a manual one.
eRecord Manual(float x, float y, const char* name = "") {
  eRecord record;
  record.x = x;
  record.y = y;
  record.name = eTag(name);
  return record;
}

// With the default name, priority and switch this is an untouched automatic cover, the sort that
// handing back leaves out. Kind 4 is a value that resets and refused writes can be checked
// against.
eRecord Automatic(float x, float y, const char* name = "", int16_t priority = 0, bool off = false) {
  eRecord record = Manual(x, y, name);
  record.flags = eRecord::kAutomatic;
  record.priority = priority;
  record.SetOff(off);
  record.SetKind(4);
  return record;
}

// Drives one eCoverManager through its input handlers. The device reads and the pick are replaced,
// so a test sets mouse_ and modifiers_ and then calls Down, Move, Up or Click; edits show up in
// the global CoverList(), and the selection refers to that list by index.
class CoverManager : public MissionTests::eMissionWorld {
 protected:
  void SetUp() override {
    MissionTests::eMissionWorld::SetUp();
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
    camera.Update("test");
    // The lambdas read the members when called, so a change to mouse_ or modifiers_ counts from
    // the next read on without binding again.
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    // Every pixel gets an answer from the same camera that Ground uses, so a test can compute the
    // exact point a click should have hit.
    Scene::SetPickForTests([](const tPoint2<int>& pixel, Vec3& out) {
      const Vec3 view = Scene::PixelToView(pixel);
      out = eCamera::Perspective().Unproject(Vec2(view.x, view.y), 0.0f);
      return true;
    });
    // The stand-in database starts empty.
    SceneEditor::Services::Covers().storeEditorList({});
    // The store and the working list are both emptied before the mode is made, so it begins with
    // no covers whichever of them it reads.
    CoverList().clear();
    mode_ = std::make_unique<eCoverManager>();
  }
  void TearDown() override {
    // The mode goes first, while the world, the device reads and the pick it may use are still in
    // place. Events it posted are then delivered, and the list and the store are emptied last, so
    // nothing it left there reaches the next test.
    mode_.reset();
    eEvent::DispatchDeferred();
    CoverList().clear();
    SceneEditor::Services::Covers().storeEditorList({});
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    MissionTests::eMissionWorld::TearDown();
  }

  static Vec3 Ground(int x, int y) {
    Vec3 out;
    EXPECT_TRUE(Scene::PickPoint(tPoint2<int>(x, y), out));
    return out;
  }
  // A cover at the ground under the pixel.
  static void PutAt(eRecord record, int x, int y) {
    // The record comes by value and its own x and y are overwritten, which is why callers pass 0,
    // 0.
    const Vec3 at = Ground(x, y);
    record.x = at.x;
    record.y = at.y;
    CoverList().push_back(record);
  }
  void Move(int x, int y) {
    // The position is set for the device read as well as passed to the handler, so the two cannot
    // disagree during a drag.
    mouse_ = tPoint2<int>(x, y);
    mode_->OnMouseMove(mouse_);
  }
  bool Down(int32_t key, uint32_t modifiers = 0) {
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    // The result tells whether the mode took the key; a refused key returns false.
    return mode_->OnInputDown(event);
  }
  void Up(int32_t key, uint32_t modifiers = 0) {
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    (void)mode_->OnInputUp(event);
  }
  void Click(int32_t key, int x, int y, uint32_t modifiers = 0) {
    // Press and release happen on one pixel with no move between them, so the mode sees a click
    // and not the start of a band.
    mouse_ = tPoint2<int>(x, y);
    (void)Down(key, modifiers);
    Up(key, modifiers);
  }
  std::vector<int32_t> Selected() {
    std::vector<int32_t> out;
    // Gives the order of selecting, not the order of the list, so a comparison with this result
    // checks both.
    for (int i = 0; i < mode_->Selection().GetCount(); ++i) out.push_back(mode_->Selection().RecordAt(i));
    return out;
  }
  // Counts the events 1029 posted until now.
  int CoversChanged() {
    // The events are posted, not sent, so a counter that subscribes after the edits still receives
    // them when they are dispatched. Dispatching also empties the queue, and a second call would
    // count only later events.
    struct eCounter : eEventable {
      eCounter() { Subscribe(SceneEditor::eSelectionCover::kEventCoversChanged); }
      void HandleEvent(eEvent&) override { ++count; }
      int count = 0;
    } counter;
    eEvent::DispatchDeferred();
    return counter.count;
  }

  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{320, 240};
  uint32_t modifiers_ = 0;
  // The set-up sets only some of the scene camera's values, and picks
  // through it.
  const RenderTests::eFreshPerspective camera_;
  std::unique_ptr<eCoverManager> mode_;
};

TEST_F(CoverManager, DeletingResetsAutomaticCoversAndRemovesManualOnesWhateverTheSelectionOrder) {
  CoverList() = {Automatic(0, 0, "gate", 3, true), Manual(10, 0, "a"), Manual(20, 0, "b"), Manual(30, 0, "c"),
                 Manual(40, 0, "d")};
  // Selected in this order, deleted from the last entry on: the automatic
  // cover, then "a" (which moves "b".."d" up), then "c".
  for (const int32_t index : {3, 1, 0}) mode_->Selection().Add(index);
  // Once "a" at index 1 is erased, "b", "c" and "d" stand at 1, 2 and 3. The selected index 3 has
  // to follow "c" down to 2, or "d" would be erased in its place.
  EXPECT_TRUE(Down(eCoverManager::kKeyDelete));

  ASSERT_EQ(CoverList().size(), 3u);
  const eRecord& gate = CoverList()[0];
  EXPECT_TRUE(gate.IsAutomatic());
  EXPECT_TRUE(gate.name.IsEmpty());
  EXPECT_EQ(gate.priority, 0);
  EXPECT_FALSE(gate.IsOff());
  // The reset clears only what a user can set; the kind and the automatic flag stay.
  EXPECT_EQ(gate.GetKind(), 4);
  EXPECT_EQ(CoverList()[1].name.GetText(), "b");
  EXPECT_EQ(CoverList()[2].name.GetText(), "d");
  EXPECT_EQ(mode_->Selection().GetCount(), 0);
  // One key press that deletes three covers posts a single event.
  EXPECT_EQ(CoversChanged(), 1);
}

TEST_F(CoverManager, AnAutomaticCoverShowsNoPositionAndAReadOnlyType) {
  CoverList() = {Automatic(5, 6), Manual(7, 8)};
  mode_->Selection().Add(0);
  mode_->Selection().Add(1);
  const auto listing = [&](int index) {
    std::vector<std::string> names;
    std::vector<bool> readOnly;
    DDA::eListing entries;
    {
      // DDA_Handle takes no argument and finds the request that is alive at the time, so the
      // request is set up in its own block and ends before the entries are read.
      DDA::eRequest request;
      request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
      request.listing = &entries;
      mode_->Selection().GetServer(index)->DDA_Handle();
    }
    for (const DDA::eListEntry& entry : entries) {
      names.push_back(entry.path.ToString());
      readOnly.push_back(entry.value.hints.GetFlag(DDA::eParamHints::FlagGroupItem));
    }
    return std::make_pair(names, readOnly);
  };
  const auto [automaticNames, automaticReadOnly] = listing(0);
  EXPECT_EQ(automaticNames, (std::vector<std::string>{"type", "name", "off", "priority"}));
  EXPECT_EQ(automaticReadOnly, (std::vector<bool>{true, false, false, false}));
  const auto [manualNames, manualReadOnly] = listing(1);
  EXPECT_EQ(manualNames, (std::vector<std::string>{"type", "name", "off", "priority", "position"}));
  EXPECT_EQ(manualReadOnly, (std::vector<bool>(5, false)));

  // Name, priority and the switch take on both; kind and place only on the
  // manual cover.
  for (int i = 0; i < 2; ++i) {
    // Each Set returns true on both covers, even for the type the automatic one does not take. A
    // refused write therefore shows only in the record, which is why the kinds are compared below.
    DDA::eServer& desc = *mode_->Selection().GetServer(i);
    DDA::eValue value;
    DDA::eValueTraits<eTag>::Store(value, eTag("hill"));
    EXPECT_TRUE(DDA::Set(desc, DDA::ePath("name"), value, nullptr));
    value.Set<int>(7);
    EXPECT_TRUE(DDA::Set(desc, DDA::ePath("priority"), value, nullptr));
    value.Set<bool>(true);
    EXPECT_TRUE(DDA::Set(desc, DDA::ePath("off"), value, nullptr));
    value.Set<int>(3);
    EXPECT_TRUE(DDA::Set(desc, DDA::ePath("type"), value, nullptr));
  }
  for (const eRecord& record : CoverList()) {
    EXPECT_EQ(record.name.GetText(), "hill");
    EXPECT_EQ(record.priority, 7);
    EXPECT_TRUE(record.IsOff());
  }
  EXPECT_EQ(CoverList()[0].GetKind(), 4);
  // The value 3 written to "type" is stored as kind 2, so the two numbers must not be compared
  // directly.
  EXPECT_EQ(CoverList()[1].GetKind(), 2);
  EXPECT_EQ(std::string(SceneEditor::Services::Covers().kindName(CoverList()[1].GetKind())), "look_right");

  // The group move and turn leave the automatic cover where it is.
  mode_->Selection().Move(Vec3(100, 100, 0), 0);
  mode_->Selection().RotateAround(1.0f);
  EXPECT_EQ(CoverList()[0].x, 5.0f);
  EXPECT_EQ(CoverList()[0].y, 6.0f);
  EXPECT_EQ(CoverList()[0].direction, 0.0f);
  EXPECT_NE(CoverList()[1].x, 7.0f);
  // The angle is added to the cover's direction as it is, 0 + 1.0, while its place turns as well.
  EXPECT_FLOAT_EQ(CoverList()[1].direction, 1.0f);
}

TEST_F(CoverManager, OnlyNamesAndPrioritiesThatAreSetAreWritten) {
  CoverList() = {Manual(1, 2), Manual(1, 2, "x")};
  CoverList()[1].priority = 4;
  const auto packed = [&](int index) {
    // With the selection emptied first, server 0 is the cover asked for and not one left from the
    // call before.
    mode_->Selection().Clear();
    mode_->Selection().Add(index);
    IO::eMemoryStream memory(256);
    {
      eSDLWriter writer(memory);
      DDA::Pack(*mode_->Selection().GetServer(0), writer);
      // The writer is closed and gone before the buffer is read, so the text is complete; the
      // length is passed on because nothing here promises a terminating zero.
      writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
  };
  // Cover 0 has an empty name and priority 0, so neither key may appear in its output; cover 1 has
  // "x" and 4, so both must.
  const std::string plain = packed(0);
  EXPECT_EQ(plain.find("name"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("priority"), std::string::npos) << plain;
  const std::string set = packed(1);
  EXPECT_NE(set.find("name"), std::string::npos) << set;
  EXPECT_NE(set.find("priority"), std::string::npos) << set;
}

TEST_F(CoverManager, HandingBackSkipsUntouchedAutomaticCoversAndAKilledEntityLosesItsCover) {
  eGameEntity* crate = Unit(5);
  const uint16_t crateId = crate->GetId();
  eRecord kept = Automatic(1, 1, "kept");
  kept.entity = crateId;
  eRecord orphan = Automatic(2, 2, "orphan");
  // An id 100 above the crate's stands for an entity that is no longer in the world.
  orphan.entity = static_cast<uint16_t>(crateId + 100);
  eRecord untouched = Automatic(3, 3);
  untouched.entity = crateId;
  CoverList() = {kept, untouched, orphan, Manual(4, 4)};

  // Has to exist before the mode is switched, since it counts the warnings logged from here on.
  CoreTests::eWarnings warnings;
  // Leaving the mode and entering it again takes the list through the store and back. Of the four
  // covers the untouched one and the orphan drop out, and the manual one, last before, comes back
  // first, so indexes do not survive the trip.
  mode_->Activate(false);
  mode_->Activate(true);
  ASSERT_EQ(CoverList().size(), 2u);
  EXPECT_FALSE(CoverList()[0].IsAutomatic());
  EXPECT_EQ(CoverList()[1].name.GetText(), "kept");
  EXPECT_EQ(warnings.Count("cover \"orphan\" lost due to entity kill"), 1u);
  // Counting the bare ending too shows that the untouched cover, whose entity lives, is dropped
  // without a warning.
  EXPECT_EQ(warnings.Count("lost due to entity kill"), 1u);
}

TEST_F(CoverManager, SceneEventsFillAndHandBackTheList) {
  std::vector<eRecord> stored;
  int fills = 0;
  SceneEditor::Services::eCoverServices& covers = SceneEditor::Services::Covers();
  // Both handlers capture locals of this test, so they are unbound at its end, before TearDown
  // calls storeEditorList again.
  covers.storeEditorList.Bind([&](const std::vector<eRecord>& list) { stored = list; });
  covers.fillEditorList.Bind([&](std::vector<eRecord>& list) {
    ++fills;
    list = {Manual(1, 1, "from the database")};
  });
  CoverList() = {Manual(9, 9, "edited")};
  mode_->Selection().Add(0);
  eEvent saving;
  saving.id = eCoverManager::kEventSceneSaving;
  eEvent::Send(saving);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name.GetText(), "edited");

  eEvent loaded;
  loaded.id = eCoverManager::kEventSceneLoaded;
  eEvent::Send(loaded);
  // One fill after both events means that saving only hands the list over and does not read it
  // back.
  EXPECT_EQ(fills, 1);
  // The selection holds indexes into the replaced list, so loading has to clear it.
  EXPECT_EQ(mode_->Selection().GetCount(), 0);
  ASSERT_EQ(CoverList().size(), 1u);
  EXPECT_EQ(CoverList()[0].name.GetText(), "from the database");
  covers.storeEditorList.Unbind();
  covers.fillEditorList.Unbind();
}

TEST_F(CoverManager, ClicksAddCoversWhileThePreviewIsAttached) {
  mode_->BeginHold();
  Click(eCoverManager::kLeftButton, 200, 200);
  Click(eCoverManager::kLeftButton, 400, 300);
  // A click adds a cover without ending the hold, so the second click adds another; only the right
  // button or CancelHold ends it here.
  EXPECT_TRUE(mode_->IsHolding());
  ASSERT_EQ(CoverList().size(), 2u);
  const Vec3 second = Ground(400, 300);
  const eRecord& added = CoverList()[1];
  EXPECT_FLOAT_EQ(added.x, second.x);
  EXPECT_FLOAT_EQ(added.y, second.y);
  EXPECT_TRUE(added.name.IsEmpty());
  EXPECT_EQ(added.direction, 0.0f);
  EXPECT_EQ(added.entity, eRecord::kNoEntity);
  EXPECT_EQ(added.priority, 0);
  EXPECT_EQ(added.flags, 0);
  EXPECT_EQ(CoversChanged(), 2);
  // The right button drops the preview.
  Click(eCoverManager::kRightButton, 400, 300);
  EXPECT_FALSE(mode_->IsHolding());
  EXPECT_EQ(CoverList().size(), 2u);
}

TEST_F(CoverManager, AClickSelectsOnlyTheCoverUnderItAndShiftTogglesItAlone) {
  PutAt(Manual(0, 0), 200, 200);
  PutAt(Manual(0, 0), 400, 300);
  PutAt(Manual(0, 0), 300, 150);
  struct eCase {
    std::vector<int32_t> before;
    int x, y;
    uint32_t modifiers;
    std::vector<int32_t> after;
  };
  // The covers are 0 at (200, 200), 1 at (400, 300) and 2 at (300, 150). A plain click clears the
  // selection and then toggles the cover hit, so {0, 1} with a click on 1 gives {1}; with Shift
  // nothing is cleared and the same click leaves {0}.
  const eCase cases[] = {
      {{}, 200, 200, 0, {0}},
      {{0, 1}, 400, 300, 0, {1}},  // cleared before the toggle: stays selected
      {{0, 1}, 400, 300, eCoverManager::kModShift, {0}},
      {{0}, 300, 150, eCoverManager::kModShift, {0, 2}},
      {{0, 2}, 40, 40, 0, {}},  // no cover there
  };
  for (const eCase& each : cases) {
    SCOPED_TRACE(each.x);
    mode_->Selection().Clear();
    for (const int32_t index : each.before) mode_->Selection().Add(index);
    Click(eCoverManager::kLeftButton, each.x, each.y, each.modifiers);
    EXPECT_EQ(Selected(), each.after);
  }
}

TEST_F(CoverManager, ABandSelectsTheCoversStrictlyInside) {
  PutAt(Manual(0, 0), 200, 200);
  PutAt(Manual(0, 0), 260, 230);
  PutAt(Manual(0, 0), 500, 400);
  mode_->Selection().Add(2);
  mouse_ = tPoint2<int>(150, 150);
  (void)Down(eCoverManager::kLeftButton);
  Move(300, 260);
  ASSERT_EQ(mode_->GetDragState(), 2);
  // Shift counts at the release. The band from (150, 150) to (300, 260) holds covers 0 and 1,
  // which are added behind the already selected 2.
  Up(eCoverManager::kLeftButton, eCoverManager::kModShift);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 0, 1}));

  mouse_ = tPoint2<int>(150, 150);
  (void)Down(eCoverManager::kLeftButton);
  Move(230, 215);
  // This band ends at x 230, short of cover 1 at 260, and without Shift the old selection is
  // replaced, so only 0 remains.
  Up(eCoverManager::kLeftButton);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{0}));
}

TEST_F(CoverManager, ZTurnsEachManualCoverAndCTurnsTheGroupAboutItsCentre) {
  CoverList() = {Manual(-100, 0), Manual(100, 0), Automatic(0, 50)};
  for (const int32_t index : {0, 1, 2}) mode_->Selection().Add(index);
  const Vec3 centre = mode_->Selection().GetCentre();
  const auto heading = [&](int x, int y) {
    const Vec3 at = Ground(x, y);
    // The angle at which the centre sees the ground under a pixel. A turn is the difference
    // between two such angles, so it depends on where the mouse was when the key went down.
    return std::atan2(at.y - centre.y, at.x - centre.x);
  };

  mouse_ = tPoint2<int>(420, 240);
  EXPECT_TRUE(Down(eCoverManager::kKeyZ));
  EXPECT_EQ(mode_->GetState(), eCoverManager::kStateTurnEach);
  Move(320, 100);
  const float turned = heading(320, 100) - heading(420, 240);
  EXPECT_NEAR(CoverList()[0].direction, turned, 1e-5f);
  EXPECT_NEAR(CoverList()[1].direction, turned, 1e-5f);
  // Z turns the covers in place, so the positions and the centre computed above still hold for the
  // C turn below.
  EXPECT_EQ(CoverList()[0].x, -100.0f);
  EXPECT_EQ(CoverList()[2].direction, 0.0f);
  Up(eCoverManager::kKeyZ);
  EXPECT_EQ(mode_->GetState(), eCoverManager::kStateNone);

  // With a modifier Z does nothing.
  EXPECT_FALSE(Down(eCoverManager::kKeyZ, eCoverManager::kModShift));
  EXPECT_EQ(mode_->GetState(), eCoverManager::kStateNone);

  mouse_ = tPoint2<int>(420, 240);
  EXPECT_TRUE(Down(eCoverManager::kKeyC));
  EXPECT_EQ(mode_->GetState(), eCoverManager::kStateTurnGroup);
  Move(320, 100);
  const float angle = heading(320, 100) - heading(420, 240);
  // The group turn adds to the direction that Z left behind.
  EXPECT_NEAR(CoverList()[0].direction, turned + angle, 1e-5f);
  // The usual rotation is x' = cx + cos * (x - cx) - sin * (y - cy). The cover's y is 0, so the
  // last term becomes + sin * cy.
  EXPECT_NEAR(CoverList()[0].x, centre.x + std::cos(angle) * (-100.0f - centre.x) + std::sin(angle) * centre.y, 1e-2f);
  EXPECT_EQ(CoverList()[2].x, 0.0f);
  EXPECT_EQ(CoverList()[2].y, 50.0f);
  Up(eCoverManager::kKeyC);
}

TEST_F(CoverManager, ARightClickMovesTheSelectionCentreToTheGround) {
  CoverList() = {Manual(-10, 0), Manual(10, 0), Automatic(0, 0)};
  mode_->Selection().Add(0);
  mode_->Selection().Add(1);
  Click(eCoverManager::kRightButton, 400, 300);
  const Vec3 target = Ground(400, 300);
  // The two covers lie 10 to either side of their centre at x 0, and the move shifts both by the
  // same amount, so they end 10 to either side of the target.
  EXPECT_NEAR(CoverList()[0].x, target.x - 10.0f, 1e-2f);
  EXPECT_NEAR(CoverList()[1].x, target.x + 10.0f, 1e-2f);
  EXPECT_NEAR(CoverList()[1].y, target.y, 1e-2f);
  EXPECT_EQ(mode_->GetState(), eCoverManager::kStateNone);
  EXPECT_EQ(mode_->GetDragState(), 0);
}

// The covers are stored with the mission and no operation records their
// edits: adding, moving, turning, renaming and deleting mark the mission
// changed; picking, a refused move of an automatic cover and a value
// written back unchanged do not.
TEST_F(CoverManager, CoverEditsMarkTheMission) {
  const auto select = [&](int32_t index) { mode_->Selection().Add(index); };
  const auto name = [&](const char* text) {
    DDA::eValue value;
    DDA::eValueTraits<eTag>::Store(value, eTag(text));
    // Server 0 is the first selected cover, not cover 0, so the caller selects exactly the one to
    // rename.
    EXPECT_TRUE(DDA::Set(*mode_->Selection().GetServer(0), DDA::ePath("name"), value, nullptr));
  };
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  // Cover 0 is manual and cover 1 is automatic and named "hill", so the same right click marks the
  // mission for one and not for the other. The "added" case ends its hold, or the click of a later
  // case would add a cover too.
  const eCase cases[] = {
      {"added", [&] { mode_->BeginHold(); Click(eCoverManager::kLeftButton, 300, 300); mode_->CancelHold(); },
       "mission"},
      {"moved", [&] { select(0); Click(eCoverManager::kRightButton, 400, 300); }, "mission"},
      {"an automatic one moved", [&] { select(1); Click(eCoverManager::kRightButton, 400, 300); }, "none"},
      {"turned",
       [&] {
         select(0);
         mouse_ = tPoint2<int>(420, 240);
         EXPECT_TRUE(Down(eCoverManager::kKeyZ));
         Move(320, 100);
         Up(eCoverManager::kKeyZ);
       },
       "mission"},
      {"renamed", [&] { select(1); name("ridge"); }, "mission"},
      {"its name written back", [&] { select(1); name("hill"); }, "none"},
      {"deleted", [&] { select(0); EXPECT_TRUE(Down(eCoverManager::kKeyDelete)); }, "mission"},
      {"picked", [&] { Click(eCoverManager::kLeftButton, 100, 100); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // The selection is cleared before the list is replaced because it holds indexes into it.
    mode_->Selection().Clear();
    CoverList() = {Manual(-10, 0), Automatic(0, 50, "hill")};
    // Made after the covers are put back, so only what the case itself does can mark a document.
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EditorTests
