// The lasting marks hits leave on an armoured game entity: damage marks,
// which weaken the armour at a spot already hit and show a decal that
// changes through the material's stages as damage grows, and wound decals
// (holes) chosen by the calibre of the projectile. Both are kept in the hit
// volume's space, so they ride with its bone; both are saved with the
// entity (the "wounds" block of its armour) and bound again to the volumes
// by name after loading.
//
// The number of records is bounded: at most 64 damage marks (a new one past
// that replaces the oldest) and 17 wound decals (a new one past 16 drops the
// oldest first), so a long fight on one vehicle never grows without end.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/tag.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eBone;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSprite;
struct eArmorHit;

namespace Render {
class eContext;
}

namespace Entity {
class eVolume;
}

class eGameEntityWound {
 public:
  static constexpr size_t kMaxDamageMarks = 64;
  static constexpr size_t kMaxWounds = 17;

  // A decal made for a record: the bone it hangs on and its key there.
  struct eDecal {
    eBone* bone = nullptr;
    uint32_t key = 0;
  };
  // A record's decals: up to 12 kept in place, so an ordinary mark needs no
  // allocation; more go to the heap, which grows by half.
  class eDecals {
   public:
    static constexpr size_t kInline = 12;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const eDecal& operator[](size_t i) const { return i < kInline ? inline_[i] : heap_[i - kInline]; }
    void push_back(const eDecal& decal) {
      if (count_ < kInline) {
        inline_[count_] = decal;
      } else {
        if (heap_.size() == heap_.capacity()) heap_.reserve(heap_.size() + std::max<size_t>(heap_.size() / 2, 4));
        heap_.push_back(decal);
      }
      ++count_;
    }
    void clear() {
      count_ = 0;
      heap_.clear();
    }
    template <class Visit>
    void ForEach(Visit&& visit) const {
      for (size_t i = 0; i < count_; ++i) visit((*this)[i]);
    }

   private:
    std::array<eDecal, kInline> inline_{};
    std::vector<eDecal> heap_;
    size_t count_ = 0;
  };

  struct eDamage {
    Entity::eVolume* volume = nullptr;  // null until bound, or when the name is gone
    eTag volumeName;
    float roll = 0.0f;               // radians, about the frame's third axis
    Mat34 matrix = Mat34::Identity;  // volume space: third row the hit direction, translation the hit point
    eDecals decals;
    float fraction = 0.0f;  // 0 to 1, of the armour's thickness
  };
  struct eWound : eDamage {
    float calibre = 0.0f;
  };

  eGameEntityWound() = default;
  ~eGameEntityWound();
  eGameEntityWound(const eGameEntityWound&) = delete;
  eGameEntityWound& operator=(const eGameEntityWound&) = delete;

  const std::vector<eDamage>& Damages() const { return damages_; }
  const std::vector<eWound>& Wounds() const { return wounds_; }
  bool IsEmpty() const { return damages_.empty() && wounds_.empty(); }

  // With whole: the first mark on the hit volume. Otherwise the mark of the
  // hit volume's component (any, for a volume of none) whose origin lies
  // within the material's damage radius of the hit point, the one with the
  // largest fraction (the first of equal ones). Null when none.
  eDamage* FindDamage(const eArmorHit& hit, bool whole);
  // FindDamage, else a new mark made from the hit; null when its frame is
  // invalid (warned).
  eDamage* GetDamage(const eArmorHit& hit, bool whole);
  // The armour's entry point: the fraction on the mark at the hit and, for
  // a projectile (calibre not 0), a hole. Nothing on a material without
  // wound definitions.
  void AddDamage(const eArmorHit& hit, float fraction, float calibre, bool whole);
  // Adds to the mark's fraction (kept in 0..1) and swaps its decal when the
  // damage stage changed.
  void Accumulate(eDamage& mark, float added);
  // A new hole from the hit with the mark's fraction, the oldest dropped
  // while more than 16 exist.
  void AddWound(const eDamage& mark, const eArmorHit& hit, float calibre);
  // The two decals of the wound stage for the record's calibre and fraction.
  void CreateWoundDecals(eWound& record);
  // One decal of the sprite, of the size in world units, on the record's
  // volume (every bone of its actor component for a component's volume).
  void CreateDecal(eDamage& record, eSprite* sprite, float size, int32_t option);
  void RemoveDecals(eDamage& record);
  // The record's origin in world space.
  Vec3 GetPosition(const eDamage& record) const;

  // Each record's volume from the entity's volumes by the stored name (null
  // when gone).
  void Bind(eGameEntity* entity);
  // Makes every hole's decals again and re-runs every mark's stage choice.
  void Refresh(eGameEntity* entity);

  // The body of a "wounds" block; appends its records (unbound).
  void Read(eSDLReader& reader);
  // Every mark, then every hole, each with one "matrix" block.
  void Write(eSDLWriter& writer) const;

  // For debugging: each mark as the outline of a sphere of its material's
  // damage radius, coloured by its fraction on the damage colour ramp (into
  // the shared debug line mesh), and each hole as a red line 20 units along
  // its hit direction. Records without a volume are skipped.
  void DebugDraw(Render::eContext& context) const;

 private:
  // A record's frame from the hit; false (warned with the message) when
  // its matrix is invalid.
  static bool MakeFrame(eDamage& record, const eArmorHit& hit, const char* failure);

  std::vector<eWound> wounds_;
  std::vector<eDamage> damages_;
};
