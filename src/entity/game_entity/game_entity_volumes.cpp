/*
 * Keeps an entity's volumes in two parallel lists, an owning one and one of base-class pointers,
 * which Add, Erase and Clear change together. Bind attaches the volumes to an entity and settles
 * the set's material first, because volumes without their own then take it. Removal goes through
 * Erase with a test, as in Rebind and RemoveShapeless. StepOverlaps runs only after
 * MarkOverlapPending, while CheckBoneRevisions and DebugDraw bring matrices up to date through
 * Sync.
 */
#include "entity/game_entity/game_entity_volumes.h"

#include <cmath>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "render/text/text_labels.h"

namespace Entity {

Core::eConsoleVariable v_volumes("v_volumes", false);
// Goes unclamped into VolumeColour, which answers black for a mode outside 0..11.
Core::eConsoleVariable v_volumeMode("v_volumeMode", 0);
Core::eConsoleVariable v_volumeNames("v_volumeNames", false);
Core::eConsoleVariable dbg_volumeMatrixLoad("dbg_volumeMatrixLoad", 0);
Core::eConsoleVariable dbg_volumes("dbg_volumes", 0);

eVolume* FindVolume(std::span<eVolume* const> volumes, const eTag& name) {
  for (eVolume* volume : volumes) {
    if (volume->GetName() == name) return volume;
  }
  return nullptr;
}

// Mode 0 colours by the first match in a fixed priority; a higher mode shows a single flag. With
// kBullet and kBlast set, mode 2 gives 0xffffff00, mode 3 gives 0xffff00ff and mode 4 gives black.
uint32_t VolumeColour(int mode, uint16_t flags) {
  struct eModeColour {
    uint16_t flag;
    uint32_t argb;
  };
  // The position in the table is the mode number, so reordering entries renumbers the modes. Entry
  // 0 only holds the place of mode 0, which is handled before the lookup.
  static constexpr eModeColour kModes[] = {
      {0, 0},
      {eVolume::kVisible, 0xff0000f0},
      {eVolume::kBullet, 0xffffff00},
      {eVolume::kBlast, 0xffff00ff},
      {eVolume::kOverlap, 0xff00ffff},
      {eVolume::kContact, 0xffffffff},
      {eVolume::kContactGround, 0xff7f7f7f},
      {eVolume::kSelect, 0xffff0000},
      {eVolume::kObstacle, 0xff00ff00},
      {eVolume::kFloat, 0xff007f00},
      {eVolume::kTouch, 0xff00007f},
      {eVolume::kWindow, 0xff7f007f},
  };
  constexpr uint32_t kBlack = 0xff000000;
  if (mode == 0) {
    if (flags & eVolume::kContact) return 0xffffffff;
    if (flags & eVolume::kOverlap) return 0xff00ffff;
    if (flags & eVolume::kBlast) return 0xffff00ff;
    if (flags & eVolume::kContactGround) return 0xff7f7f7f;
    return 0xff00ff00;
  }
  if (mode < 0 || mode >= static_cast<int>(std::size(kModes))) return kBlack;
  return (flags & kModes[mode].flag) ? kModes[mode].argb : kBlack;
}

}  // namespace Entity

namespace {

// The materials an entity's props may name, in the order they are tried.
const eTags& DefaultMaterialNames() {
  static const eTags names = [] {
    eTags made;
    made.FromString("flesh steel wood concrete sand ice", ' ');
    return made;
  }();
  return names;
}

// A record the current table still lists (or the default) as it is; one
// from an earlier table by its name in this one, or null.
std::shared_ptr<eGameEntityMaterial> Current(const std::shared_ptr<eGameEntityMaterial>& material) {
  // Null passes through as null, which lets Bind go on to its next choice; a failed lookup by name
  // has the same effect there.
  if (!material || material.get() == Entity::GetDefaultMaterial() || Entity::IsMaterialListed(material.get())) {
    return material;
  }
  return Entity::FindMaterialRef(material->name);
}

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool EndsWith(const std::string& text, const char* tail) {
  const size_t length = std::char_traits<char>::length(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

}  // namespace

Entity::eVolume* eGameEntityVolumes::Add(std::unique_ptr<Entity::eVolume> volume) {
  volumes_.push_back(volume.release());
  records_.push_back(volumes_.back());
  return volumes_.back();
}

void eGameEntityVolumes::Clear() {
  for (Entity::eVolume* volume : volumes_) delete volume;
  volumes_.clear();
  records_.clear();
  material_.reset();
}

void eGameEntityVolumes::CopyFrom(const eGameEntityVolumes& source) {
  // Clear would delete the very volumes about to be copied.
  if (&source == this) return;
  Clear();
  for (const Entity::eVolume* volume : source.volumes_) Add(std::make_unique<Entity::eVolume>(*volume));
  material_ = source.material_;
}

void eGameEntityVolumes::Bind(eGameEntity* entity) {
  for (Entity::eVolume* volume : volumes_) {
    // Volumes already owned by this entity are skipped, so calling again after bones changed
    // resolves nothing; Rebind does that. A bone not found is tolerated here and the volume stays.
    if (volume->owner == entity) continue;
    volume->owner = entity;
    (void)volume->Bind();
  }
  material_ = Current(material_);
  if (!material_) {
    const eGameEntity::eGeneric* generic = entity ? entity->GetGeneric() : nullptr;
    if (generic) {
      for (const eTag& name : DefaultMaterialNames()) {
        // The order of the list decides, not that of the props: props with both "wood" and "steel"
        // give steel. The search ends at the first match even if no record has that name, and the
        // default then steps in.
        if (!generic->props.Contains(name)) continue;
        material_ = Entity::FindMaterialRef(name);
        break;
      }
    }
  }
  if (!material_) material_ = Entity::GetDefaultMaterialRef();
  const bool isDefault = material_.get() == Entity::GetDefaultMaterial();
  bool tookDefault = false;
  for (Entity::eVolume* volume : volumes_) {
    // The description is shared, so a material stored here is seen by each volume made from it,
    // including those of other entities.
    Entity::eVolumeGeneric& generic = volume->GetGeneric();
    auto own = std::const_pointer_cast<eGameEntityMaterial>(
        std::static_pointer_cast<const eGameEntityMaterial>(generic.material));
    own = Current(own);
    // A default record counts as no material, so a volume that fell back to it earlier can still
    // receive the set's on a later bind.
    if (own && own.get() != Entity::GetDefaultMaterial()) {
      generic.material = std::move(own);
      continue;
    }
    generic.material = material_;
    tookDefault = tookDefault || isDefault;
  }
  if (tookDefault && entity) {
    const std::string& name = entity->GetDescName();
    if (!EndsWith(name, "_x") && !EndsWith(name, "_xx")) {
      ERROR_WARNING_FMT(eFormat("Undefined material for entity : %1%") << Entity::GetDebugName(entity));
    }
  }
}

// Compacts in place and keeps the order: removing B from A, B, C moves C to index 1 and leaves a
// size of 2. The write index never passes the read index. The base-pointer list is rebuilt
// afterwards, as it would otherwise hold deleted volumes.
void eGameEntityVolumes::Erase(bool (*remove)(Entity::eVolume& volume)) {
  size_t kept = 0;
  for (Entity::eVolume* volume : volumes_) {
    if (remove(*volume)) {
      delete volume;
    } else {
      volumes_[kept++] = volume;
    }
  }
  volumes_.resize(kept);
  records_.assign(volumes_.begin(), volumes_.end());
}

void eGameEntityVolumes::Rebind() {
  Erase([](Entity::eVolume& volume) { return !volume.Bind(); });
}

void eGameEntityVolumes::RemoveShapeless() {
  Erase([](Entity::eVolume& volume) { return !volume.traceVolume; });
}

void eGameEntityVolumes::Validate(const eGameEntity* entity) {
  // Warnings come before removal, since they need the name of a volume that is about to be
  // deleted.
  for (const Entity::eVolume* volume : volumes_) {
    if (volume->traceVolume) continue;
    ERROR_WARNING_FMT(eFormat("Invalid volume \"%1%\" in %2%")
                      << volume->GetName().GetText() << Entity::GetDebugName(entity));
  }
  RemoveShapeless();
}

void eGameEntityVolumes::StepOverlaps() {
  if (!pending_) return;
  // Cleared before the steps, so a MarkOverlapPending made during them survives for the next
  // quant.
  pending_ = 0;
  constexpr uint16_t kOverlapStates = Entity::eVolume::StateOverlapping | Entity::eVolume::StateOverlapSeen;
  for (Entity::eVolume* volume : volumes_) {
    if (volume->state & kOverlapStates) volume->StepOverlap();
  }
}

void eGameEntityVolumes::CheckThickness() const {
  constexpr uint16_t kArmoured = Entity::eVolume::kBullet | Entity::eVolume::kBlast;
  for (const Entity::eVolume* volume : volumes_) {
    if (!(volume->flags & kArmoured)) continue;
    for (const Entity::eVolumeGeneric::eSide& side : volume->GetGeneric().sides) {
      // A negative thickness counts as set; only values within 0.00001 of zero are reported, once
      // per volume.
      if (std::fabs(side.thickness) >= 0.00001f) continue;
      char line[512];
      Core::Sprintf(line, sizeof line, "Incorrect thickness for volume \"%s\" in entity %s",
                    volume->GetName().GetText().c_str(), Entity::GetDebugName(volume->owner).c_str());
      ERROR_WARNING(line);
      break;
    }
  }
}

bool eGameEntityVolumes::CheckBoneRevisions() {
  bool moved = false;
  for (Entity::eVolume* volume : volumes_) {
    // The loop doesn't stop at the first moved bone, because each moved volume must be synced
    // before the answer is given.
    if (!volume->bone || volume->revision == volume->bone->GetChangeCounter()) continue;
    volume->Sync();
    moved = true;
  }
  return moved;
}

void eGameEntityVolumes::DebugDraw(Render::eContext& context) const {
  if (!Entity::v_volumes.GetBool()) return;
  const int mode = Entity::v_volumeMode.GetInt();
  for (Entity::eVolume* volume : volumes_) {
    volume->Sync();
    if (volume->traceVolume)
      volume->traceVolume->DebugDraw(volume->world, nullptr, Entity::VolumeColour(mode, volume->flags));
    if (!Entity::v_volumeNames.GetBool()) continue;
    constexpr int32_t kNameLayer = 19;
    constexpr uint32_t kNameAlignment = 33;
    (void)Render::SelectTextLabel(volume, 0);
    // These calls name no label; they rely on the one selected just above with the volume as its
    // key.
    Render::SetTextLabelText(volume->GetName().GetText());
    Render::DrawTextLabel(context, volume->world.T, kNameLayer, kNameAlignment);
  }
}
