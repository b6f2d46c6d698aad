// Zones: named areas of the map, a circle or a convex polygon, that the
// mission logic asks about: which actors stand inside (refreshed every
// 250 ms of game time from a random first phase), whether a unit touches
// the area, and which scene signals were heard inside it. The area is built
// on first use and built again when the zone has moved or changed its shape
// since (the editor moves and reshapes zones in place, and a mission
// simulated afterwards must ask about where they now lie).
//
// A game saved during play keeps the inside list as it stood and when it is
// refreshed next, so that a loaded game reads the list its zone held and
// draws no new phase for it:
//
//   {zone "circle" {position 10 20 0} {Name "camp"} {Radius 300}
//       {NextUpdate 130} {Inside 0x8001 0x8004}}
//
// NextUpdate is the milliseconds until the refresh is due (negative once it
// has fallen behind: the list is refreshed only when someone reads it).
//
// A polygon's points are relative to the zone's position and kept in the
// designer's order; the area takes them in whichever order makes them run
// counter-clockwise, so a square drawn either way covers the same ground. A
// polygon that is not convex covers only a circle of radius 1 at the
// position, and says so once when it is read.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/soft_link.h"
#include "geometry/bounding_area.h"
#include "math/vec2.h"
#include "mission/objects/pointed.h"
#include "mission/remapable_id.h"

class eActor;
class eGameEntity;
class eLineMesh;

namespace Helper {

class eZone : public ePointed {
 public:
  enum eKind : int32_t { KindCircle = 0, KindPolygon = 1 };
  // The refresh period of the inside list.
  static constexpr float kUpdatePeriodSeconds = 0.25f;

  eZone();
  ~eZone() override;

  virtual eKind GetKind() const = 0;
  // Builds the area from the zone's position and shape as they stand.
  virtual std::unique_ptr<eBoundingArea> MakeArea() const = 0;
  // The area of the zone's present position and shape: built on first use
  // and again after a move or a change of radius or points (compared to the
  // bit, so nothing is rebuilt while the zone stands still).
  const eBoundingArea& GetArea();

  const eRemapableId& GetZoneName() const { return name_; }
  // True when the name is this zone's already; false when another zone of
  // the collection holds it (nothing changes); otherwise the zone moves to
  // the new name in the collection.
  bool Rename(const eRemapableId& name);

  // A unit is inside when its outermost holder's ground circle touches the
  // area; an inactive unit counts only while it is linked to a holder.
  bool Contains(eGameEntity* entity);
  // Refreshes the inside list with the scene's actors when due.
  void Update();
  const std::vector<SoftLink<eGameEntity>>& GetInside() const { return inside_; }
  // The actor each unit of the inside list answers for (null for an entity
  // that is no actor), in the same order, as of the last refresh.
  const std::vector<eActor*>& GetInsideActors() const { return insideActors_; }

  // Scene-signal kinds (0-31) the zone records, and those recorded since
  // last cleared.
  uint32_t listenMask = 0;
  uint32_t receivedMask = 0;
  uint8_t selected = 0;
  uint8_t highlighted = 0;

  // Reads the zone's blocks: "Name", a saved game's "NextUpdate" and
  // "Inside", the kind's own, then the base's.
  void Read(int32_t phase, eSDLReader& reader) override;
  // "position", "Name" and the kind's blocks; while play runs, the refresh's
  // due time and the inside list.
  void WriteZone(eSDLWriter& writer) const;
  int32_t GetNextUpdate() const { return nextUpdate_; }

  // The editor's drawing: the view, the name over the position, and the
  // outline 3 units above the terrain into the line mesh.
  void DrawEditor(Render::eContext& context, eLineMesh& lines);
  // The outline alone, in the colour.
  virtual void DrawOutline(eLineMesh& lines, uint32_t colour) const = 0;
  // The outline's colour: selected, highlighted or plain.
  virtual uint32_t OutlineColour() const;

  // The name read from the file (empty when the entry had none).
  const eRemapableId& GetNameRead() const { return nameRead_; }

  static eSDLKeyword* s_keywords;
  static constexpr int32_t kName = 82;
  static constexpr int32_t kRadius = 90;
  static constexpr int32_t kPoint = 202;
  static constexpr int32_t kNextUpdate = 203;
  static constexpr int32_t kInside = 204;

 protected:
  virtual void ReadOwn(int32_t id, eSDLReader& reader) = 0;
  virtual void WriteOwn(eSDLWriter& writer) const = 0;
  // Whether the kind's shape is still the one the area was built from, and
  // remembering it once the area is built.
  virtual bool IsBuiltShape() const = 0;
  virtual void KeepBuiltShape() = 0;

 private:
  friend class eZones;

  // Contains against the area of that type; with the circle about the area,
  // units far outside it are left out before the exact test, and a circle is
  // tested in place (the refresh of the inside list meets every actor).
  bool Touches(const eBoundingArea& area, int32_t type, const eBoundingCircle2* bound, eGameEntity* entity);
  void ReadInside(eSDLReader& reader);
  void WriteProgress(eSDLWriter& writer) const;

  std::vector<SoftLink<eGameEntity>> inside_;
  // The refresh's units and their actors before they become the inside
  // lists (storage kept, as long as the scene's units; only the first ones
  // found are meaningful).
  std::vector<eGameEntity*> found_;
  std::vector<eActor*> foundActors_;
  std::vector<eActor*> insideActors_;
  std::unique_ptr<eBoundingArea> area_;
  Vec3 areaPosition_;
  eRemapableId name_;
  eRemapableId nameRead_;
  int32_t nextUpdate_ = 0;
};

class eZoneCircle : public eZone {
 public:
  eKind GetKind() const override { return KindCircle; }
  std::unique_ptr<eBoundingArea> MakeArea() const override;
  // The editor's outline: trunc(radius x 2 pi / 40) segments, at least 15.
  static int SegmentCount(float radius);

  void DrawOutline(eLineMesh& lines, uint32_t colour) const override;

  float radius = 150.0f;

 protected:
  void ReadOwn(int32_t id, eSDLReader& reader) override;
  void WriteOwn(eSDLWriter& writer) const override;
  bool IsBuiltShape() const override;
  void KeepBuiltShape() override;

 private:
  float builtRadius_ = 0.0f;
};

class eZonePolygonal : public eZone {
 public:
  eKind GetKind() const override { return KindPolygon; }
  std::unique_ptr<eBoundingArea> MakeArea() const override;
  // Fewer than three points, or every turn the same way (collinear points
  // allowed) and the outline going round once.
  bool IsConvex() const;
  // Editor: inserts the world point beside its nearest point, towards the
  // nearer of that point's neighbours; returns the new point's index.
  int InsertPoint(const Vec3& point);

  void DrawOutline(eLineMesh& lines, uint32_t colour) const override;
  // Polygons that are not convex stand out.
  uint32_t OutlineColour() const override;

  std::vector<Vec2> points;

 protected:
  void ReadOwn(int32_t id, eSDLReader& reader) override;
  void WriteOwn(eSDLWriter& writer) const override;
  bool IsBuiltShape() const override;
  void KeepBuiltShape() override;

 private:
  std::vector<Vec2> builtPoints_;
};

}  // namespace Helper
