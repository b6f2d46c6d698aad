// The scene's line trace: a segment tested against the terrain, the water
// surface and the game entities of the scene, with the hits sorted by
// distance. Weapons, projectiles, blast waves, grenades, water chassis,
// placement, the sprite views' ground contact, debug drawing and the scene
// view's picking ask it; the physics and the views reach it through the
// entries bound here ("Scene::eLineTrace::Run").
//
// A trace is a plain object on the caller's stack: construct it with a flag
// word (the k* bits below), the entity it must never hit and a group word,
// set the segment, run it. With a list, Run adds its hits to whatever the
// list holds and sorts the whole list, nearest first.
//
// The entity stage. The scene's area storage gives the entities whose body
// zones meet a capsule around the segment (radius 1, or PickRadius for a
// thick trace); each that passes the entity filter (AcceptEntity) is tested
// by its world box: a thin trace clips the segment by the box, a thick one
// tests a cylinder along the ray against it. An entity hit reports its box
// (kind 3), or, with kTestVolumes, its hit volumes that pass the volume
// filter (AcceptVolume, kind 4). A thin trace lets the openings of an entity
// (windows, hatches) pierce its solids: a line that crosses a solid wholly
// inside an opening does not hit it.
//
// The ground stage (kTestGround) asks the current territory: where the
// segment first meets the heightmap (kind 1), and where it goes down
// through the water level over water or deep water (kind 2; shallow water
// is waded through). A segment lying in the water plane meets the water
// where it starts.
//
// A thick trace (kThick) picks: before testing it spans the shared cylinder
// over the boxes of the accepted candidates along the ray (over its first
// unit when there is none) and stops looking at openings; game control
// reads the span afterwards (GetPickSpan).
//
// Shared scratch state: the candidate list, the volume-hit lists and the
// cylinder are static and reused by every trace, so traces run on one thread
// (the simulation's) and never inside one another; both are checked.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"

class eGameEntity;

namespace Entity {
class eVolume;
}

namespace Scene {

struct eTraceHit {
  enum eKind : int32_t { kTerrain = 1, kWater = 2, kEntityBox = 3, kEntityVolume = 4 };

  int32_t kind = 0;
  // Along the trace's direction from its origin.
  float distance = 0.0f;
  // origin + direction x distance for every kind but 3, which keeps (0, 0, 0).
  Vec3 point;
  eGameEntity* entity = nullptr;      // kinds 3 and 4
  Entity::eVolume* volume = nullptr;  // kind 4
};

class eLineTrace {
 public:
  // --- The flag word ------------------------------------------------------------------
  static constexpr uint32_t kTestGround = 0x1;  // the terrain and the water surface
  static constexpr uint32_t kTestEntities = 0x2;
  // Entity filters, tested in AcceptEntity's order.
  static constexpr uint32_t kVisibleOnly = 0x4;          // state bit 21, the visibility result
  static constexpr uint32_t kShownOnly = 0x8;            // state bit 5
  static constexpr uint32_t kNoNoCover = 0x10;           // no "nocover" prop
  static constexpr uint32_t kStuffHolders = 0x20;        // a stuff holder with an item (volumes: category 0x0080)
  static constexpr uint32_t kCreaturesOrTargets = 0x40;  // a "creature" or "target" prop
  static constexpr uint32_t kLivingActors = 0x80;        // actors whose vitality state has bit 0 or 1
  static constexpr uint32_t kActorsOnly = 0x100;
  static constexpr uint32_t kNoCreatures = 0x200;
  static constexpr uint32_t kNotLinkedToIgnored = 0x400;
  static constexpr uint32_t kNotHeld = 0x800;  // no entity whose link kind is 1
  static constexpr uint32_t kThick = 0x1000;
  static constexpr uint32_t kTestVolumes = 0x2000;  // hit volumes (kind 4) instead of boxes (kind 3)
  // Volume filters.
  static constexpr uint32_t kCategoryBullet = 0x4000;    // category 0x0002
  static constexpr uint32_t kCategoryTouch = 0x8000;     // category 0x0400
  static constexpr uint32_t kCategoryContact = 0x10000;  // category 0x0010
  static constexpr uint32_t kVisibleBones = 0x20000;     // bones with flags 2 and 4
  static constexpr uint32_t kNoOpenings = 0x40000;
  static constexpr uint32_t kNoWindows = 0x80000;      // no volume flag 0x1000
  static constexpr uint32_t kWithinLength = 0x100000;  // no volume hit beyond the segment
  static constexpr uint32_t kNoExterior = 0x200000;    // no bone named "exterior..." up the tree

  // The radius of a thick trace's cylinder; game control sets it before it
  // picks.
  static float PickRadius;

  // What the last thick trace spanned: its cylinder's ends on the ray, its
  // radius and height.
  struct ePickSpan {
    Vec3 start;
    Vec3 end;
    float radius = 0.0f;
    float height = 0.0f;
  };
  static const ePickSpan& GetPickSpan();

  // Keeps the flags, the ignored entity (never hit), the group word and the
  // current player; nothing hit yet.
  eLineTrace(uint32_t flags, eGameEntity* ignored, int32_t group);

  // The segment as a ray: the origin (= start), the unit direction and the
  // length; a segment shorter than 0.00001 points up with length 0. Clears
  // the hit byte.
  void SetSegment(const Vec3& start, const Vec3& end);
  // Whether anything was hit; with a list, the hits are added to it and the
  // whole list is sorted by distance.
  bool Run(std::vector<eTraceHit>* hits);

  // The filters of the flag word.
  bool AcceptEntity(const eGameEntity* entity) const;
  bool AcceptVolume(const Entity::eVolume& volume) const;

  bool IsHit() const { return hit_ != 0; }
  uint32_t GetFlags() const { return flags_; }
  eGameEntity* GetIgnored() const { return ignored_; }
  int32_t GetGroup() const { return group_; }
  uint8_t GetPlayer() const { return player_; }
  const Vec3& GetStart() const { return start_; }
  const Vec3& GetEnd() const { return end_; }
  const Vec3& GetOrigin() const { return origin_; }
  const Vec3& GetDirection() const { return direction_; }
  float GetLength() const { return length_; }

 protected:
  // The volume category bit the flag word selects.
  uint16_t SelectedCategory() const;

 private:
  void TraceEntities();
  // Spans the shared cylinder over the accepted candidates (thick traces).
  void SpanCylinder();
  void TraceVolumes(eGameEntity& entity);
  void AddVolumeHits(eGameEntity& entity, bool openings);
  void TraceGround();
  void AddHit(int32_t kind, float distance, eGameEntity* entity, Entity::eVolume* volume);

  uint8_t hit_ = 0;
  std::vector<eTraceHit>* hits_ = nullptr;
  uint32_t flags_;
  Vec3 start_;
  Vec3 end_;
  int32_t group_;
  eGameEntity* ignored_;
  uint8_t player_;
  Vec3 origin_;
  Vec3 direction_ = Vec3::UnitZ;
  float length_ = 0.0f;
};

// The parameter range [entry, exit] over which the segment origin +
// t x direction, 0 <= t <= length, runs inside the box (bounds inclusive);
// false when it misses. A direction component below 1e-7 counts as
// parallel to that axis.
bool ClipSegmentToBox(const Vec3& origin, const Vec3& direction, float length, const Vec3& boxMin, const Vec3& boxMax,
                      float& entry, float& exit);

}  // namespace Scene
