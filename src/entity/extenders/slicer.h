// The slicer ("slicer"): cuts parts off an entity's model and makes each an
// entity of its own (a turret torn off a tank, a wheel off a cart). The cut
// bone's subtree leaves the owner's model and hangs under the new piece's
// "basis" bone; the piece gets hit volumes, scale and shadow to match and
// flies on with the owner's velocity.
//
// The owner's slicer records every cut, so that a saved game read back cuts
// the same bones again when the owner is refreshed. The record is not one of
// the entity's "Extender" blocks: the scene writes it in a block of its own
// (WriteSceneBlock, ReadSceneBlock), the owner's id followed by
//
//   <source id> {"turret" <piece id> "torn"} ...
//
// where the source id (written only beside cuts) names, on a piece, the
// entity it was cut from, and each cut gives its bone, its piece's id while
// the piece exists and the tag of the tearing that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "entity/extenders/extender.h"
#include "platform/counted_ref.h"

class eEntity;
class eGameEntity;

namespace Entity {

class eSlicer : public eExtender {
 public:
  static constexpr uint16_t kNoId = 0xFFFF;

  struct eCut {
    eTag bone;
    SoftLink<eEntity> piece;
    uint16_t pieceId = kNoId;  // read, until the link is made
    eTag event;                // the tearing's tag, raised again with "slice_load"
    // Read and not made again yet: every refresh of the owner would
    // otherwise cut (and warn about) the same bone again.
    bool pending = false;
  };

  eSlicer();

  const char* GetServerName() const override { return "slicer"; }
  bool IsFixed() const override { return false; }
  void HandleEvent(const eExtenderEvent& event) override;
  // An optional source id, then one block per cut.
  void Load(eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Cuts the bone off the owner into a new entity of the description: the
  // piece, or null when the owner's model has no such enabled bone or the
  // description makes no game entity. A bone the model lacks is warned
  // about: "already cutted" when the description has it, else "not found".
  static tRef<eGameEntity> Slice(eGameEntity& owner, const eTag& bone, const std::string& description,
                                 const eTag& event);
  // Makes the recorded cuts again (the refresh event).
  void ApplyCuts();

  // The scene's "Slicer" block of a saved game, after its keyword: the
  // entity's id and the slicer's record; and its reading, which gives the
  // record to the entity of that id.
  static void WriteSceneBlock(eSDLWriter& writer, eGameEntity& entity);
  static void ReadSceneBlock(eSDLReader& reader);

  uint16_t GetSourceId() const { return sourceId_; }
  const std::vector<eCut>& GetCuts() const { return cuts_; }

 private:
  uint16_t sourceId_ = kNoId;
  std::vector<eCut> cuts_;
};

}  // namespace Entity
