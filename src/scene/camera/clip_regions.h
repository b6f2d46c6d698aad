// The camera clip regions. A map names its regions; each player uses one
// (the mission names the region for all players, the command `set_clip`
// switches it during play, the editor can give one per player). A region
// bounds where the camera may look (the world rectangle, which also keeps
// units and projectiles inside the map), the camera rectangle, the
// path-finder's rectangle (outside which the world fades into haze) and the
// allowed ranges of the camera's distance and view angle.
//
// The common region serves non-actors and player 255 and is the template of
// new regions; after Recompute it encloses every region, so it is also the
// clipper for all players together (the minimap's bounds).
//
// The camera's setters here keep the scene camera within the current
// player's region and the free limits of the console variables: the free
// range is always allowed and a region can only widen it, and with `cam_clip`
// off only the plain sanity limits hold.
//
// Program-wide; reset at each world set-up. Main thread.
#pragma once

#include <array>
#include <cstdint>

#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "math/box2.h"
#include "math/box3.h"
#include "math/range.h"
#include "math/vec3.h"
#include "render/scene_services.h"

class eEntity;

namespace Scene {

class eClipper : public DDA::eServer {
 public:
  eClipper() = default;
  eClipper(const eClipper& other) : DDA::eServer() { CopyFrom(other, true); }
  eClipper& operator=(const eClipper& other) {
    CopyFrom(other, true);
    return *this;
  }

  // The boxes and ranges, and the name when asked.
  void CopyFrom(const eClipper& other, bool withName);

  // Moves the point into the world box shrunk by the margin, and its height
  // into [margin - 1024, 4096 - margin]; true when it moved.
  bool ClampPoint(Vec3& point, float margin) const;
  // The pather box widened on every side by `r_hazeBoundaryDistance`.
  Box2 GetPatherArea() const;
  // The view angle the region's angle law gives at a camera distance:
  // its minimum at the minimum distance, rising by the share
  // `cam_viewAngleDistanceK` of the angle range at the maximum distance, not
  // clamped beyond it.
  float AngleForDistance(float distance) const;
  // The region as the renderer takes it.
  Render::Services::eClipperParams GetParams() const;

  // The names are lower-cased and interned.
  const std::string& GetName() const { return name.GetText(); }
  void SetName(const char* text);

  const char* GetServerName() const override { return "clipper"; }
  void DDA_Handle() override;

  Box2 world;
  Box2 pather;
  Box2 camera;
  tRange<float> viewAngle;  // degrees
  tRange<float> distance;   // world units
  eTag name;
};

class eClippers : public DDA::eNamedVector<eClipper> {
 public:
  static constexpr int kPlayers = 18;
  static constexpr uint8_t kCommon = 255;

  eClippers() = default;
  ~eClippers() override;

  // The region of a player id (0 to 17); any other id, 255 among them, gives
  // the common region.
  eClipper& GetParams(uint8_t player);
  // An actor's player's region; the common region for any other entity.
  eClipper& GetForEntity(const eEntity* entity);
  // The region of the name; when none has it, a scratch region with the
  // common region's boxes and ranges and no name.
  eClipper& FindByName(const eTag& name);
  // The list's own look-up of an item's index by its stored name.
  using DDA::eNamedVector<eClipper>::FindByName;
  // Stores the name and gives every player the named region (or the common
  // one when none has the name).
  void SetForAll(const eTag& name);
  void SetForPlayer(uint8_t player, const eClipper& region);
  // A list never stays empty: "[auto]" is made when it is.
  void EnsureAuto();
  // The first region widened to enclose every other region's boxes; the
  // common region takes its boxes and ranges.
  void Recompute();
  // No names, one "[auto]" region, every region as new.
  void Reset();
  // Deletes the regions.
  void DeleteAll();

  const eTag& GetForAllName() const { return forAll_; }
  const eTag& GetEditedName() const { return edited_; }
  void SetEditedName(const eTag& name) { edited_ = name; }
  eClipper& Common() { return common_; }

  // A new region of the name; unless the request reads data, it takes the
  // common region's boxes and ranges.
  DDA::eServer* CreateItem(const char* name) override;
  const char* GetServerName() const override { return "clippers"; }
  void DDA_Handle() override;

 private:
  eClipper common_;
  std::array<eClipper, kPlayers> players_;
  eTag forAll_;
  eTag edited_;
};

eClippers& Clippers();

// The haze and the edge of the map, for the current player's region.
//
// 1 with the haze off or an editor bar shown; otherwise 0 outside the
// widened pather box, fading linearly to 1 over `r_hazeBoundaryDistance`
// inside it.
float GetHazeFactor(const Vec3& point);
// Whether the box's x and y extent leaves the pather box.
bool IsOutsidePatherArea(const Box3& box);
// The widened pather box; unbounded with the haze off or an editor bar
// shown.
Box2 GetVisibleArea();

// Set while an editor shell bar is shown: the current player's area then
// counts as unbounded.
extern bool EditorBarShown;

// The scene camera within the current player's limits. Distances in world
// units, angles in degrees.
Vec3 GetCameraTarget();
void SetCameraDistance(float distance);
float GetViewAngle();
void SetViewAngle(float degrees);
float GetYawAngle();
void SetYawAngle(float degrees);

}  // namespace Scene
