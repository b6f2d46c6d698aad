/*
 * Runs placement, spawn and selection operations through the undo history of the fixture's level
 * and checks both the entities and the bytes recorded. An operation for the history is made with
 * new, given its entities by Init and passed to History::Add. Undo and Redo then move the
 * history's cursor over it. The before data describes the state at that point, while the after
 * data is taken at the first undo, so the tests change the scene between Add and Undo. Ids 0x10
 * and 0x11 are the tank and the crate throughout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/eventable.h"
#include "editor/control/scene_editor.h"
#include "editor/entity_operations.h"
#include "editor/history.h"
#include "editor/selection_entity.h"
#include "editor/tests/editor_level_fixture.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"

namespace EntityOperationsTests {

using namespace SceneEditor;

class EntityOperations : public EditorTests::EditorLevel {
 protected:
  static eEntity* Find(uint16_t id) { return Scene::FindEntity(id); }
  // Reads four bytes, lowest first, so 02 00 00 00 gives 2; the caller makes sure that at + 3 is
  // inside the data.
  static int32_t Int32At(const std::string& data, size_t at) {
    int32_t value = 0;
    // The cast to uint8_t comes first because char may be signed: 0x80 would otherwise widen to
    // 0xFFFFFF80 and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i) value |= static_cast<int32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
    return value;
  }
  static uint16_t Int16At(const std::string& data, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
  }
};

TEST_F(EntityOperations, SavingTheMapMarksItCleanUnlessTheWriteFails) {
  History::Clear(6);
  auto* operation = new History::eOperationPlacement();
  operation->Init({Find(0x10)});
  History::Add(operation);
  // Without this the check after the save would also pass if saving did nothing.
  ASSERT_FALSE(History::IsClean(1));
  Manager().SaveMap("");
  EXPECT_TRUE(History::IsClean(1)) << "through the bound Editor::eUndo::ClearModified";
  EXPECT_TRUE(History::IsClean(2));

  // A folder where the map file goes: the save throws, even as root.
  auto* next = new History::eOperationPlacement();
  // A second operation makes the history unclean again, so a mark wrongly reset by the failed save
  // would show.
  next->Init({Find(0x11)});
  History::Add(next);
  ASSERT_FALSE(History::IsClean(1));
  const std::string target = folder_ / "resource/map/blocked/map";
  std::filesystem::create_directories(target);
  try {
    Manager().SaveMap("blocked");
  } catch (...) {
    Error::Clear();
  }
  EXPECT_FALSE(History::IsClean(1));
}

TEST_F(EntityOperations, APlacementRecordIsAnIdAndTheTransform) {
  eEntity* tank = Find(0x10);
  ASSERT_NE(tank, nullptr);
  tank->WorldMatrix().T = Vec3(1.0f, 2.0f, 3.0f);
  auto* operation = new History::eOperationPlacement();
  operation->Init({tank});
  EXPECT_EQ(operation->description, " \"" + Entity::GetDebugName(tank) + "\"");
  EXPECT_EQ(operation->kind, 1);
  History::Add(operation);
  const std::string& before = operation->GetBeforeData();
  // Two bytes of id, then twelve floats of four bytes.
  ASSERT_EQ(before.size(), 2u + 48u);
  EXPECT_EQ(Int16At(before, 0), 0x10);
  float position[3];
  // The position is the last three floats: nine floats (36 bytes) come before it, so it fills
  // bytes 38 to 49. Offset 38 is no multiple of four, hence the copy instead of a float pointer.
  std::memcpy(position, before.data() + 2 + 36, sizeof(position));
  EXPECT_EQ(position[0], 1.0f);
  EXPECT_EQ(position[2], 3.0f);

  // Moved only after Add, so the undo has something to restore and the redo something to bring
  // back.
  tank->WorldMatrix().T = Vec3(50.0f, 60.0f, 0.0f);
  History::Undo();
  EXPECT_EQ(tank->GetPosition().x, 1.0f);
  EXPECT_EQ(tank->GetPosition().y, 2.0f);
  History::Redo();
  EXPECT_EQ(tank->GetPosition().x, 50.0f) << "the after data taken at the first undo";
}

TEST_F(EntityOperations, UndoingASpawnRemovesItAndRedoBringsItBackUnderItsId) {
  eEntity* crate = Find(0x11);
  ASSERT_NE(crate, nullptr);
  auto* operation = new History::eOperationSpawn();
  operation->Init({crate});
  History::Add(operation);
  // From here on the crate pointer is not used again; the entity is looked up by its id.
  History::Undo();
  EXPECT_EQ(Find(0x11), nullptr);
  // The after data: an empty block of affected entities, then the subject's.
  const std::string& after = operation->GetAfterData();
  ASSERT_GE(after.size(), 8u);
  EXPECT_EQ(Int32At(after, 0), 0);
  EXPECT_EQ(Int32At(after, 4), 0);
  // The subject's block: a count at 8, the id at 12, the length of the entity's data at 14. The
  // data starts at 18 and must reach exactly to the end.
  EXPECT_EQ(Int32At(after, 8), 1);
  EXPECT_EQ(Int16At(after, 12), 0x11);
  const int32_t length = Int32At(after, 14);
  EXPECT_EQ(after.size(), 18u + static_cast<size_t>(length));

  History::Redo();
  eEntity* back = Find(0x11);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetDescName(), "crate");
  EXPECT_EQ(back->GetLayer(), 1) << "made again on the layer being edited";
  History::Undo();
  EXPECT_EQ(Find(0x11), nullptr);
}

TEST_F(EntityOperations, AnOperationOfTheOtherLayerRefuses) {
  auto* operation = new History::eOperationPlacement();
  operation->Init({Find(0x10)});
  History::Add(operation);
  // Under the mission's layer the map's operation asks for the map editor's
  // entity mode (0).
  std::vector<std::pair<intptr_t, intptr_t>> refusals;
  // Collects the param and data of each refusal. It holds the vector by reference, so the vector
  // is declared first and outlives it.
  struct eRefusals : eEventable {
    explicit eRefusals(std::vector<std::pair<intptr_t, intptr_t>>& out) : out_(out) {
      Subscribe(History::kEventRefused);
    }
    void HandleEvent(eEvent& event) override { out_.emplace_back(event.param, event.data); }
    std::vector<std::pair<intptr_t, intptr_t>>& out_;
  } heard(refusals);
  Scene::SetEditingLayer(2);
  History::Undo();
  // A refused undo leaves the cursor where it was, so the same operation can still be undone once
  // layer 1 is edited again.
  EXPECT_EQ(History::GetCursor(), 1u);
  EXPECT_EQ(refusals, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 0}}));
  Scene::SetEditingLayer(1);
  History::Undo();
  EXPECT_EQ(History::GetCursor(), 0u);
}

TEST_F(EntityOperations, ASelectionRecordIsTheCountAndTheIdsAndUndoBringsBackTheFormerSet) {
  eSelectionEntity* selection = History::EntitySelection();
  ASSERT_NE(selection, nullptr);
  eEntity* tank = Find(0x10);
  eEntity* crate = Find(0x11);
  selection->Clear();
  selection->Select(static_cast<eResource*>(tank), true);
  auto* operation = new History::eOperationSelection();
  // Made while only the tank is selected: that is the set the undo must restore, and the crate
  // joins it afterwards.
  operation->Init(selection->GetEntities());
  History::Add(operation);
  // The click that the operation was made for.
  selection->Select(static_cast<eResource*>(crate), true);
  EXPECT_TRUE(History::IsClean(1)) << "a selection is no change";

  History::Undo();
  const std::string& after = operation->GetAfterData();
  // Eight bytes of empty block, four of count and two ids of two bytes each make 16.
  ASSERT_EQ(after.size(), 16u) << "an empty entity block, then the selection record";
  EXPECT_EQ(Int32At(after, 0), 0);
  EXPECT_EQ(Int32At(after, 4), 0);
  EXPECT_EQ(Int32At(after, 8), 2);
  EXPECT_EQ(Int16At(after, 12), 0x10);
  EXPECT_EQ(Int16At(after, 14), 0x11);
  EXPECT_EQ(selection->GetEntities(), std::vector<eEntity*>{tank});
  History::Redo();
  EXPECT_EQ(selection->GetEntities(), (std::vector<eEntity*>{tank, crate}));
  selection->Clear();
}

TEST_F(EntityOperations, DescriptionsNameUpToThreeEntities) {
  History::eOperationSelection none;
  none.Init({});
  EXPECT_EQ(none.description, "");
  History::eOperationSelection many;
  // The same entity four times over: the description counts the list as given, without dropping
  // duplicates.
  std::vector<eEntity*> four(4, Find(0x10));
  many.Init(four);
  EXPECT_EQ(many.description, " 4 entities");
  EXPECT_FALSE(many.CountsAsChange());
}

}  // namespace EntityOperationsTests
