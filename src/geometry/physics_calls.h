// The physics' calls into the subsystems above it: the scene (terrain, water,
// camera clippers, line traces), the interaction rules (impact handlers,
// named events, terrain effects), the entities
// (the material table) and the bones (the part search); and the trace
// volumes' debug drawing into the views' line mesh. One service group per
// owner (core/service.h); each owner binds its entries when it starts:
//
//   const Core::tBinding g_terrainHeight(Physics::SceneCalls().getTerrainHeight, &Scene::GetTerrainHeight);
//
// Unbound, the body simulators move over a flat dry world: ground at height
// 0 facing up, terrain kind 0 (no water), no clippers, line traces that hit
// nothing, interactions that do nothing (a kept context finds no volume or
// component again, reads and writes nothing), no material table
// (every ground takes the default material) and no parts found; debug lines
// are dropped. The groups are on the core's stand-in report
// (Core::LogStandIns), which names the entries still unbound.
//
// Entries are called on the quant step; debug lines wherever a volume is
// drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "math/vec3.h"

class eBone;
class eSDLReader;
class eSDLWriter;
namespace Physics {
class eLineTraceRequest;
class eMaterialRecord;
class eSimulatedEntity;
struct eTraceHitRecord;
}  // namespace Physics
class eLineMesh;

namespace Interaction {
class eInfo;
}

namespace Physics {

// The search record of the part search: the wanted name in, the flag word of
// the first part found (depth first) out.
struct ePartSearch {
  eTag name;
  uint32_t* foundFlags = nullptr;
};

struct eSceneCalls : Core::eServiceGroup {
  eSceneCalls();

  // The terrain height at (x, y) (unbound: 0).
  Core::tService<float(const Vec3& point)> getTerrainHeight{*this, "Scene::GetTerrainHeight",
                                                            "flat ground at height 0"};
  // The terrain's unit normal at (x, y) (unbound: up).
  Core::tService<Vec3(const Vec3& point)> getTerrainNormal{*this, "Scene::GetTerrainNormal", "the ground faces up",
                                                           [](const Vec3&) { return Vec3::UnitZ; }};
  // The terrain kind at the point; kinds 3, 4 and 5 are water (unbound: 0).
  Core::tService<int(const Vec3& point)> getTerrainKind{*this, "Scene::GetTerrainPPAt", "dry ground"};
  // The name of a terrain kind in the terrain type table (unbound: none).
  Core::tService<eTag(int kind)> getTerrainTypeName{*this, "Scene::GetTerrainPPName"};
  // The height of the current map's water surface.
  Core::tService<float()> getWaterLevel{*this, "eTerritory::GetWaterLevel"};
  // Moves the point into the camera clipper of the entity's player, shrunk by
  // the margin; true when it moved it (unbound: no clipper, false).
  Core::tService<bool(const Physics::eSimulatedEntity& entity, Vec3& point, float margin)> clampToClipper{
      *this, "Scene::eClipper::ClampPoint", "no camera clippers"};
  // Runs the trace; with a list, adds its hits sorted by distance. True when
  // anything was hit (unbound: nothing is).
  Core::tService<bool(const eLineTraceRequest& trace, std::vector<eTraceHitRecord>* hits)> runLineTrace{
      *this, "Scene::eLineTrace::Run", "line traces hit nothing"};
};
eSceneCalls& SceneCalls();

struct eInteractionCalls : Core::eServiceGroup {
  eInteractionCalls();

  // Runs the column of the entity type's interaction table (255: none) for
  // the context.
  Core::tService<void(Interaction::eInfo& info, int column)> runHandler{*this, "Interaction::eInfo::RunHandler",
                                                                        "impacts raise no interaction"};
  // Runs the handler the entity type's interaction table declares for the
  // named effect.
  Core::tService<void(Interaction::eInfo& info, const eTag& effect)> raise{
      *this, "Interaction::eInfo::Raise", "splashes and fallen pillars raise no interaction"};
  // Runs the handler one row below the running one.
  Core::tService<void(Interaction::eInfo& info)> runInherited{*this, "Interaction::eInfo::RunInherited"};
  // Finds the context's component and volume again by their names (each
  // when asked); unbound, neither is found: each asked for is left clear.
  Core::tService<void(Interaction::eInfo& info, bool component, bool volume)> resolve;
  // The body of a saved context's "Info" block, and writing it.
  Core::tService<void(Interaction::eInfo& info, eSDLReader& reader)> read{*this, "Interaction::eInfo::Read"};
  Core::tService<void(const Interaction::eInfo& info, eSDLWriter& writer)> write{*this, "Interaction::eInfo::Write"};
  // The context on the debug channel.
  Core::tService<void(const Interaction::eInfo& info)> dump{*this, "Interaction::eInfo::Dump"};
  // The terrain effect of the terrain kind at the context's position, for the
  // effect kind (0 bullet, 1 hit, 2 detonate); a context without a position
  // takes its entity's.
  Core::tService<void(int kind, Interaction::eInfo& info)> applyTerrainEffect{*this, "Interaction::ApplyTerrainEffect",
                                                                              "no terrain effects"};
};
eInteractionCalls& InteractionCalls();

struct eEntityCalls : Core::eServiceGroup {
  eEntityCalls();

  // The material of that name in the material table, or null.
  Core::tService<const Physics::eMaterialRecord*(const eTag& name)> findMaterial{
      *this, "Entity::FindMaterial", "no material table: every ground takes the default material"};
  // The material of whatever has none of its own (unbound: a record with the
  // defaults).
  Core::tService<const Physics::eMaterialRecord*()> getDefaultMaterial;
};
eEntityCalls& EntityCalls();

struct eBoneCalls : Core::eServiceGroup {
  eBoneCalls();

  // Searches the bone tree below the bone, depth first, for a part of that
  // name and of the kind (any kind when negative); stops at the first.
  Core::tService<bool(eBone* bone, ePartSearch& search, int kind)> findPart{*this, "eParametricBone::FindPart",
                                                                            "no part is found in a skeleton"};
};
eBoneCalls& BoneCalls();

struct eViewCalls : Core::eServiceGroup {
  eViewCalls();

  // Adds the line from -> to in the 0xAARRGGBB colour to the mesh, or to the
  // shared debug line mesh when the mesh is null; false when the line was
  // dropped (a full mesh; unbound: always).
  Core::tService<bool(eLineMesh* mesh, const Vec3& from, const Vec3& to, uint32_t argb)> addDebugLine{
      *this, "eLineMesh::AddLine", "debug lines of volumes are dropped"};
};
eViewCalls& ViewCalls();

}  // namespace Physics
