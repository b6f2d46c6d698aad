// The entity manager ("entity_manager"): the editing mode in which the
// designer places, selects, moves, turns, tilts, lifts, scales, copies,
// pastes and deletes entities. One mode object serves both the map and the
// mission editor; each has its own bar (entity_manager_bar.h).
//
// Sub-states (the bits 0x10 and 0x100 carry meaning): 7 scale (S held), 17
// pressed and 18 dragging (the base's), 19 lift (A held), 24 nudge (an
// arrow), 260 turn the group (C held), 261 turn each (Z held), 262 tumble (X
// held). Entering one records an undo operation for the selection before
// anything changes ("Props" for scaling, "Placement" otherwise), suspends
// the selection's terrain effect and, for the moving states, keeps each
// entity's placement relative to its constraint; leaving it for idle puts
// the terrain effect back and tells each entity that it moved or turned.
// While a sub-state lasts the mode is dragging (land patches wait) and holds
// the publishing of path obstacles off; they are published when it ends.
//
// Copy writes the selection as entity text to the clipboard; paste reads
// it back (at most 1 MiB, as untrusted text: entity_text.h), centres the
// free entities on the ground under the mouse and lets the group follow the
// mouse until the next release. A refused text changes nothing: no entity,
// no selection change, no history entry.
//
// The mode hears 1011 (a scene was loaded or reset: the history is cleared
// with neither document modified) and 1000 (an entity was created in the
// editor: the newest history operation records it).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"
#include "editor/control/scene_editor.h"
#include "editor/selection_entity.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"

class eDialog;
class eEntity;

namespace SceneEditor {

class eEntityManager : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "entity_manager";
  // Sub-states.
  static constexpr int kStateScale = 7;
  static constexpr int kStateLift = 19;
  static constexpr int kStateNudge = 24;
  static constexpr int kStateTurnGroup = 260;
  static constexpr int kStateTurnEach = 261;
  static constexpr int kStateTumble = 262;
  // Device codes and modifier bits.
  static constexpr int32_t kKeyA = 30;
  static constexpr int32_t kKeyS = 31;
  static constexpr int32_t kKeyZ = 44;
  static constexpr int32_t kKeyX = 45;
  static constexpr int32_t kKeyC = 46;
  static constexpr int32_t kKeyV = 47;
  static constexpr int32_t kKeyUp = 200;
  static constexpr int32_t kKeyLeft = 203;
  static constexpr int32_t kKeyRight = 205;
  static constexpr int32_t kKeyDown = 208;
  static constexpr int32_t kKeyInsert = 210;
  static constexpr int32_t kKeyDelete = 211;
  static constexpr int32_t kLeftButton = 256;
  static constexpr int32_t kRightButton = 512;
  static constexpr uint32_t kModShift = 0x1000000;
  static constexpr uint32_t kModCtrl = 0x2000000;
  static constexpr uint32_t kModAlt = 0x4000000;
  // Events.
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kEventSpawnedInEditor = 1000;
  static constexpr int kEventRelayout = 1028;
  // The most clipboard text a paste reads.
  static constexpr size_t kMaxPasteBytes = size_t{1} << 20;
  static constexpr float kDefaultLockAngle = 0.1745329f;

  eEntityManager();
  ~eEntityManager() override;

  void HandleEvent(eEvent& event) override;
  void Activate(bool active) override;
  void CancelHold() override;
  void ResetDrag() override { CancelHold(); }
  void OnMouseMove(const tPoint2<int>& point) override;
  bool OnInputDown(const eInputEvent& event) override;
  bool OnInputUp(const eInputEvent& event) override;
  void OnFrame(Render::eContext& context) override;
  eSelectionAbstract& GetSelection() override { return selection_; }
  void SetState(int state) override;
  eBone* GetHeldModel() override;

  eSelectionEntity& Selection() { return selection_; }

  // Chooses the type a click spawns (and its preview): a description name,
  // or the human model with a breed tag. An empty name only drops the hold.
  void Choose(const std::string& typeName, const eTag& breed);
  // Spawns the chosen type at the ground under the mouse; null when nothing
  // resulted.
  eEntity* SpawnAtCursor();
  void CopySelection();
  void PasteClipboard();
  // Pastes the text as the clipboard's; the number of entities created.
  size_t PasteText(const std::string& text);
  void DeleteSelection();
  // Moves the selection one world unit per step along the camera's ground
  // heading (dy -1 ahead) and across it (dx 1 right).
  void Nudge(int dx, int dy);
  // The pick flags for the held modifiers (clears the selection without
  // Shift).
  int SelectionFlags();
  // The flags alone, for the modifiers and the editor's document kind (1
  // the map, 2 the mission, 0 none).
  static int SelectionFlagsFor(uint32_t modifiers, int32_t documentKind);
  // Rebuilds the railway of a single selected piece.
  void RefreshRailways();

  // Whether the mode works on entities (any sub-state): land patches wait,
  // path obstacles are not published.
  bool IsDragging() const { return subState_ != kStateNone; }

  float GetLockAngle() const { return lockAngle_; }
  void SetLockAngle(float radians) { lockAngle_ = radians; }
  bool IsLockEnabled() const { return lockEnabled_; }
  void SetLockEnabled(bool on) { lockEnabled_ = on; }
  float GetLastAngle() const { return referenceHeading_; }
  const std::string& GetTypeName() const { return typeName_; }
  const eTag& GetBreed() const { return breed_; }
  // The dialog that takes the keyboard focus after a spawn (the bar's
  // picker tree); the bar clears it when it goes.
  void SetFocusTarget(eDialog* dialog) { focusTarget_ = dialog; }
  eDialog* GetFocusTarget() const { return focusTarget_; }

 private:
  tPoint2<int> Mouse() const;
  // d snapped to the lock when the lock is on.
  float Snap(float d) const;
  void TurnEach(float d);
  void Tumble(const tPoint2<int>& point);
  void ApplySeason(eEntity* entity);
  void SetTerrainEffect(bool on);
  std::vector<eEntity*> Entities() const { return selection_.GetEntities(); }

  eSelectionEntity selection_;
  float lockAngle_ = kDefaultLockAngle;
  bool lockEnabled_ = false;
  tPoint2<int> lastMouse_{0, 0};
  tPoint2<int> tumbleStart_{0, 0};
  std::vector<Mat34> saved_;
  eTag breed_;
  std::string typeName_;
  eDialog* focusTarget_ = nullptr;
  tRef<eBone> preview_;
};

// The mode, made on first use; null when the program has none.
eEntityManager* EntityManager();

}  // namespace SceneEditor
