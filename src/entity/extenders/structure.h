// Structures: bridges, buildings and towers built from part entities that
// break apart. The structure entity carries the root ("structure"), whose
// places hold the parts at named bones of its model:
//
//   {Extender "structure" {place "span_1" "bridge_span"} {place "pillar"}}
//
// and each part carries a structure bone ("structure_bone") that knows its
// structure and the fix points that hold it: bones of the part's model named
// "fix...", grouped into hold groups. A part holds while one of its groups is
// empty or has every fix point resting on the terrain or on another part of
// the same structure:
//
//   {Extender "structure_bone" {hold "1" "2"} {hold "3"}}
//
// Without `hold` keys the groups are made from the fix bones' heights: each
// low fix point holds alone, the high ones together.
//
// When the interaction rules destroy a part they run its "check_structure"
// handler, to which the structure bone bound itself; the part then counts as
// crushed and the root checks every part, ten times a second for two seconds
// after the last crush (the only time it is quantable). A part that no
// longer holds is crushed in turn: the rules hear "crush_structure" for it
// and decide what crushing looks like. A crushed part that carries the
// tagged flag "blast_one" sets "blast_disable" on every other part until the
// next one-second reset, so that one blast does not set off the rest.
//
// The editor may hang any entity on a structure as a flexible part (Link,
// at most 100 per structure), pick each place's part from the descriptions
// the place allows and the texture modifier of the whole structure (the
// root's properties). Only a crushed part saves anything ({crushed}); the
// root's places are the placer's. A saved game keeps what the root is doing
// (the rest of the files never hold it), so that a game loaded within two
// seconds of a crush goes on checking the parts, on the same quanta, without
// drawing its phases again:
//
//   {Extender "structure" {check 40} {blast -960} {crush 1500} {active}}
//
// check and blast: the milliseconds until each period is due (negative once
// it has fallen behind while the root was idle); crush: the milliseconds
// since the last crush; active: the root is quantable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "entity/extenders/extender.h"

class eBone;
class eEntity;
class eGameEntity;

namespace Entity {

class eStructureRoot;

class eStructureBone : public eExtender {
 public:
  static constexpr uint8_t kNoHandler = 255;

  struct eFixPoint {
    eTag name;
    eBone* bone = nullptr;  // in the part's model; null when it has none of the name
    uint8_t supported = 0;
  };

  // Grouped, hearing skeleton changes, saved.
  eStructureBone();

  const char* GetServerName() const override { return "structure_bone"; }
  // A scene entity may be made a part of a structure its description does
  // not know.
  bool IsFixed() const override { return false; }
  void HandleEvent(const eExtenderEvent& event) override;
  // The bound "check_structure" handler ran: the part is crushed, and its
  // structure checks the others.
  void OnInteraction(int32_t handler, const Interaction::eInfo& info) override;
  // `hold` and `crushed` blocks; anything else is fatal.
  void Load(eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  // The fix-point names and the hold groups: the rest belongs to the part's
  // life in a structure.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The part's structure bone, or null (also for a null entity).
  static eStructureBone* Find(eEntity* entity);

  // Resolves the fix points in the part's model (collecting the "fix" bones
  // when none were declared) and binds the part's "check_structure" handler
  // to this extender.
  void Bind();
  // Hold groups from the fix bones' world heights: each fix point in the
  // lowest fifth of the span holds alone; two or more above it hold
  // together.
  void AutoHold();
  // Whether the fix bone rests on the terrain or on a part of the same
  // structure: a one-unit line trace from it.
  bool IsSupported(eBone& bone) const;
  // Crushes the part when no hold group holds any longer.
  void CheckStructure();
  void Crush();

  // The structure entity, or null.
  eGameEntity* GetRoot() const;
  void SetRoot(eGameEntity* root);
  const std::vector<eFixPoint>& GetFixPoints() const { return fixPoints_; }
  const std::vector<std::vector<int32_t>>& GetHoldGroups() const { return holdGroups_; }
  bool IsCrushed() const { return crushed_; }
  uint8_t GetCheckHandler() const { return checkHandler_; }

 private:
  struct eBare {};
  // The blank copy: an empty mask until AssignBase.
  explicit eStructureBone(eBare) {}

  // The fix point of the name, searched from the last; appended when new.
  int32_t FindOrAddFixPoint(const eTag& name);
  // Each fix point's bone looked up again in the part's model.
  void ResolveFixBones();

  SoftLink<eEntity> root_;
  std::vector<eFixPoint> fixPoints_;
  std::vector<std::vector<int32_t>> holdGroups_;
  bool crushed_ = false;
  uint8_t checkHandler_ = kNoHandler;
};

class eStructureRoot : public eExtender {
 public:
  static constexpr int32_t kMaxFlexible = 100;
  static constexpr int32_t kCheckPeriodMs = 100;
  static constexpr int32_t kBlastResetMs = 1000;
  static constexpr int32_t kActiveAfterCrushMs = 2000;

  // A place of the structure's placer and the descriptions it may hold (the
  // first fills it at spawn).
  struct ePlaceRecord {
    int16_t place = -1;
    std::vector<std::string> names;
  };

  // Grouped, listed, saved, hearing the refresh and the end of loading.
  eStructureRoot();

  const char* GetServerName() const override { return "structure"; }
  void DDA_Handle() override;
  void HandleEvent(const eExtenderEvent& event) override;
  // `place` blocks, each adding a place to the structure's placer, and a
  // saved game's `check`, `blast`, `crush` and `active`; anything else is
  // fatal.
  void Load(eSDLReader& reader) override;
  using eExtender::Write;
  // With the instance state (a saved game), the timers and whether the root
  // is active; otherwise nothing.
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The entity's structure root, or null.
  static eStructureRoot* Find(eEntity* entity);
  static bool Has(eEntity* entity) { return Find(entity) != nullptr; }
  // Whether some occupant of its places is a part (has a structure bone).
  static bool HasBones(eEntity* entity);
  // Whether some place's occupant (or the entity of its occupant id, or the
  // prototype of the description it names) reshapes the terrain.
  static bool HasLandPart(eEntity* entity);
  // Hangs the part on the structure as a flexible part; false, with a
  // warning, when the structure has no root or no free flexible place.
  static bool Link(eGameEntity* part, eGameEntity* structure);

  // A new flexible place for the part, bound, and the part attached to it;
  // false (and a warning) when the structure holds 100 flexible parts.
  bool Attach(eGameEntity* part);
  // Makes the part one of the structure's (its structure bone made when
  // missing, rooted here and bound) and puts it into the place.
  void AttachBone(eGameEntity* part, int32_t place);
  // A part was crushed: quantable again, and every part checked.
  void OnCrushed();
  void CheckBones();
  // With a crushed part that carries "blast_one", every other part gets
  // "blast_disable"; otherwise (null) the flag is cleared on every part.
  void UpdateBlast(eStructureBone* crushed);

  const std::vector<ePlaceRecord>& GetPlaceRecords() const { return places_; }
  int32_t GetLastCrush() const { return lastCrush_; }
  int32_t GetCheckDue() const { return checkDue_; }
  int32_t GetBlastDue() const { return blastDue_; }

 private:
  struct eBare {};
  explicit eStructureRoot(eBare) {}

  void ReadPlace(eSDLReader& reader);
  // Event 0: the size from the model's bones, the parts found again, and
  // simulation switched off.
  void Refresh();
  void OnQuant();
  // The occupants of the structure's places that are parts, in place order.
  std::vector<eGameEntity*> CollectParts() const;
  // The place property written: the place emptied and filled again from
  // the description of that name (none: the place stays empty).
  void ChangePlace(const ePlaceRecord& record, const std::string& description);
  void DeclareTexMod();

  std::vector<ePlaceRecord> places_;
  int32_t checkDue_ = 0;
  int32_t blastDue_ = 0;
  int32_t lastCrush_ = 0;
};

}  // namespace Entity
