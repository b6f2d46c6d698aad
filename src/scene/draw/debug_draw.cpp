// The "v_" diagnostic overlays of the scene (see debug_draw.h). The switches
// are registered in the order the console lists them; those marked "not
// read" exist only to be listed and set.
#include "scene/draw/debug_draw.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "bone/skeleton.h"
#include "core/console.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "geometry/body_simulator.h"
#include "geometry/bounding_area.h"
#include "math/mat34.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "render/text/text_labels.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/draw/draw_services.h"
#include "scene/draw/frame_draw.h"
#include "scene/players.h"
#include "scene/terrain/territory.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"

namespace {

using Core::eConsoleVariable;

// Draws the region named for all players, looked up afresh at each draw, whereas the next switch
// draws the current player's own copy, which can differ from it.
eConsoleVariable v_boxWorld("v_boxWorld", false);
eConsoleVariable v_userBoxWorld("v_userBoxWorld", false);
eConsoleVariable v_axisWorld("v_axisWorld", 0);  // not read
eConsoleVariable v_pnet("v_pnet", 0);            // not read
eConsoleVariable v_coverRanges("v_coverRanges", 0);
eConsoleVariable v_coverScores("v_coverScores", 0);
eConsoleVariable v_coverCache("v_coverCache", 0);        // not read
eConsoleVariable v_gridEntity("v_gridEntity", 0);        // not read
eConsoleVariable v_gridView("v_gridView", 0);            // not read
eConsoleVariable v_gridShadow("v_gridShadow", false);    // not read
eConsoleVariable v_bodyContacts("v_bodyContacts", 0);    // not read
eConsoleVariable v_pathGrid("v_pathGrid", 0);            // not read
eConsoleVariable v_areaTerritory("v_areaTerritory", 0);  // not read
eConsoleVariable v_areaSpecial("v_areaSpecial", false);
eConsoleVariable v_pathGridSize("v_pathGridSize", 10);         // not read
eConsoleVariable v_sensorBasic("v_sensorBasic", false);        // not read
eConsoleVariable v_sensorCategory("v_sensorCategory", false);  // not read
eConsoleVariable v_sensorSuspect("v_sensorSuspect", 0);        // not read
eConsoleVariable v_grenadeMap("v_grenadeMap", false);          // not read
eConsoleVariable v_aiAttackers("v_aiAttackers", false);        // not read
eConsoleVariable v_aiRetreat("v_aiRetreat", 0);                // not read
eConsoleVariable v_aiMorale("v_aiMorale", 0);
eConsoleVariable v_aiAccess("v_aiAccess", 0);          // not read
eConsoleVariable v_aiRecon("v_aiRecon", -1);           // not read
eConsoleVariable v_aiAttackRate("v_aiAttackRate", 0);  // not read
eConsoleVariable v_squad("v_squad", false);            // not read
eConsoleVariable v_squadNames("v_squadNames", false);  // not read
eConsoleVariable v_targetClass("v_targetClass", 0);
eConsoleVariable v_targetSelector("v_targetSelector", 0);
eConsoleVariable v_aimPoint("v_aimPoint", 0);                    // not read
eConsoleVariable v_aimZ("v_aimZ", 0);                            // not read
eConsoleVariable v_throwTrajectories("v_throwTrajectories", 0);  // not read
// 1 draws the trace of any actor that has one; another non-zero value limits it to actors reported
// as aiming.
eConsoleVariable v_aimTraces("v_aimTraces", 0);
eConsoleVariable v_visor("v_visor", 0);                    // not read
eConsoleVariable v_visorInfo("v_visorInfo", 0);            // not read
eConsoleVariable v_path("v_path", false);                  // not read
eConsoleVariable v_pathOffset("v_pathOffset", false);      // not read
eConsoleVariable v_holdback("v_holdback", 0);              // not read
eConsoleVariable v_props("v_props", false);                // not read
eConsoleVariable v_headAltitude("v_headAltitude", false);  // not read
eConsoleVariable v_fogVisor("v_fogVisor", 0);              // not read
eConsoleVariable v_damage("v_damage", 0);                  // not read
eConsoleVariable v_capturePoints("v_capturePoints", 0);    // not read
eConsoleVariable v_lights("v_lights", 0);                  // not read
eConsoleVariable v_pathCollision("v_pathCollision", 0);    // not read
eConsoleVariable v_airAttack("v_airAttack", 0);            // not read
eConsoleVariable v_burning("v_burning", false);            // not read
eConsoleVariable v_gridArea("v_gridArea", false);
// Takes effect only together with v_gridArea, whose loop draws the names.
eConsoleVariable v_gridAreaNames("v_gridAreaNames", false);
eConsoleVariable v_mineFields("v_mineFields", 0);        // not read
eConsoleVariable v_locatorZone("v_locatorZone", 0);      // not read
eConsoleVariable v_shadowCasters("v_shadowCasters", 0);  // not read
eConsoleVariable v_armor("v_armor", false);              // not read
eConsoleVariable v_boarder("v_boarder", 0);
eConsoleVariable v_zones("v_zones", 0);
eConsoleVariable v_velocity("v_velocity", 0);
eConsoleVariable v_tags("v_tags", false);
eConsoleVariable v_entityNames("v_entityNames", 0);
eConsoleVariable v_colliderId("v_colliderId", 0);
eConsoleVariable v_boxEntity("v_boxEntity", 0);
eConsoleVariable v_bodyCom("v_bodyCom", 0);
eConsoleVariable v_bodyParticles("v_bodyParticles", 0);  // not read
eConsoleVariable v_pathInsideGrid("v_pathInsideGrid", 0);
eConsoleVariable v_boxView("v_boxView", 0);
eConsoleVariable v_axisEntity("v_axisEntity", 0);
eConsoleVariable v_patherId("v_patherId", 0);
eConsoleVariable v_forth("v_forth", 0);
eConsoleVariable v_components("v_components", false);
eConsoleVariable v_MIDs("v_MIDs", false);
eConsoleVariable v_returnPoint("v_returnPoint", 0);
eConsoleVariable v_moveMode("v_moveMode", 0);
eConsoleVariable v_mapPoints("v_mapPoints", 0);  // not read

constexpr int32_t kLineLayer = 18;
constexpr int32_t kLabelLayer = Render::LAYER_INFO;
constexpr uint32_t kLabelFlags = Render::LabelCentreX | Render::LabelAbovePoint;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kMagenta = 0xFFFF00FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000F0;
constexpr uint32_t kPurple = 0xFF7F007F;
constexpr uint32_t kTeal = 0xFF007F7F;
constexpr uint32_t kOrange = 0xFFFF8000;

// Label ids of the overlays, unique per owner.
enum : int32_t {
  // An owner and an id together pick out a label, so two texts on one entity need different ids or
  // the later one would replace the earlier.
  kLabelTags = 0,
  kLabelName = 2,
  kLabelCollider = 4,
  kLabelMissionId = 7,
  kLabelPatherId = 8,
  kLabelTargetClass = 10,
  kLabelTargetSelector = 11,
};

// The entity's state flag of spawned entities (whose boxes count).
constexpr uint32_t kEntityBoxFlag = eEntity::StateSpawned;
// The actor's second flag word: its mission id is its own.
constexpr uint32_t kActorOwnMissionId = 0x400000;

// Selecting must come first: the two calls after it take no label and work on the selected one.
// The same owner and id lead to the same label at the next draw.
void Label(Render::eContext& context, const void* owner, int32_t id, const std::string& text, const Vec3& at) {
  (void)Render::SelectTextLabel(owner, id);
  Render::SetTextLabelText(text);
  Render::DrawTextLabel(context, at, kLabelLayer, kLabelFlags);
}

// Above the entity: its position raised by its bounding radius.
Vec3 Above(eGameEntity& entity) {
  const Vec3& p = entity.GetPosition();
  return Vec3(p.x, p.y, p.z + entity.GetRadius());
}

void Line(Render::eContext& context, const Vec3& from, const Vec3& to, uint32_t argb) {
  Render::DrawLine(context, from, to, argb, kLineLayer);
}

void Box(Render::eContext& context, const Box3& box, uint32_t argb) {
  const Vec3& a = box.min;
  const Vec3& b = box.max;
  // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner i + 4
  // lies above corner i. The edge table relies on this: four edges below, four above, four
  // uprights.
  const Vec3 c[8] = {Vec3(a.x, a.y, a.z), Vec3(b.x, a.y, a.z), Vec3(b.x, b.y, a.z), Vec3(a.x, b.y, a.z),
                     Vec3(a.x, a.y, b.z), Vec3(b.x, a.y, b.z), Vec3(b.x, b.y, b.z), Vec3(a.x, b.y, b.z)};
  constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : kEdges) Line(context, c[e[0]], c[e[1]], argb);
}

void Circle(Render::eContext& context, const Vec3& centre, float radius, uint32_t argb, int32_t layer) {
  eShapeArea circle;
  circle.Create(eBoundingCircle2(Vec2(centre.x, centre.y), radius));
  circle.SetHeight(centre.z).SetColor(argb);
  // Keeps the circle flat at the centre's height instead of laying it on the ground.
  circle.onGround = false;
  circle.Draw(context, layer);
}

float TerrainHeight(const Vec2& point) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  // Without a territory the height is 0, so overlays can still be drawn when no map is present.
  // Only x and y of the point matter to callers.
  return territory ? territory->GetHeight(Vec3(point.x, point.y, 0.0f)) : 0.0f;
}

}  // namespace

namespace Scene {

void DebugDrawView(Render::eContext& context, eGameEntity& entity) {
  const eSkeleton* model = entity.GetSkeleton();
  // An entity without a skeleton has neither box and is skipped. The bounds are magenta and the
  // view volume teal, so that the two can be told apart where they overlap.
  if (v_boxView.GetInt() != 0 && model) {
    Box(context, model->GetBounds(), kMagenta);
    Box(context, model->GetViewVolume(), kTeal);
  }
}

void DebugDrawGameEntity(Render::eContext& context, eGameEntity& entity) {
  // Called whatever the switches here say; the other overlays below each test their own.
  entity.GetVolumeSet().DebugDraw(context);
  // The state is checked as well as the skeleton, so an entity that is not spawned shows no box
  // even if it has a model.
  if (v_boxEntity.GetInt() != 0 && entity.HasState(kEntityBoxFlag) && entity.GetSkeleton()) {
    Box(context, entity.GetSkeleton()->GetBounds(), kWhite);
  }
  if (v_velocity.GetInt() != 0) {
    const Vec3& p = entity.GetPosition();
    const Vec3 v = entity.GetVelocity();
    // The line is 30 times the velocity: (2, 0, 0) reaches 60 units along x. An entity at rest
    // gives a line of no length.
    Line(context, p, Vec3(p.x + 30.0f * v.x, p.y + 30.0f * v.y, p.z + 30.0f * v.z), kBlue);
  }
  if (v_tags.GetBool() && !entity.GetTags().IsEmpty()) {
    // The style prefix stands once at the front, and the tags follow one to a line. The flag puts
    // the line break before every tag but the first, so none trails at the end.
    std::string text = "<c(00ff00)s(shadow)>";
    bool first = true;
    for (const eTag& tag : entity.GetTags()) {
      if (!first) text += "\n";
      text += tag.GetText();
      first = false;
    }
    Label(context, &entity, kLabelTags, text, Above(entity));
  }
  if (v_entityNames.GetInt() != 0) {
    Label(context, &entity, kLabelName, "<c(ffffff)e(shadow)>" + Entity::GetName(&entity), Above(entity));
  }
  if (v_bodyCom.GetInt() != 0) {
    // Only entities with a simulator have a body whose centre can be shown; others draw nothing
    // for this switch.
    if (const eBodySimulator* simulator = entity.GetSimulator()) {
      const Mat34& world = entity.GetWorldMatrix();
      Vec3 centre;
      // The offset is relative to the entity, so it goes through the world matrix to give a point
      // in the world.
      TransformPoint(centre, simulator->GetBody().GetCentreOffset(), world);
      const float radius = entity.GetRadius();
      const float s = radius > 1.0f ? radius : 100.0f;
      const Vec3 axes[3] = {world.R0, world.R1, world.R2};
      const uint32_t colours[3] = {kYellow, kMagenta, kGreen};
      for (int i = 0; i < 3; ++i) {
        const Vec3 d(axes[i].x * s, axes[i].y * s, axes[i].z * s);
        // Each line runs both ways from the centre, so the crossing point marks the centre of mass
        // and the directions show the entity's own axes.
        Line(context, Vec3(centre.x - d.x, centre.y - d.y, centre.z - d.z),
             Vec3(centre.x + d.x, centre.y + d.y, centre.z + d.z), colours[i]);
      }
    }
  }
}

// The colour tells where the id stands: white when the actor's flag marks the id as its own,
// magenta when the entity is linked to a parent, red otherwise. The flag is tested first, so a
// linked actor with an id of its own is white.
std::string MissionIdLabel(eGameEntity& entity, const eActor* actor) {
  const char* style = "<e(shadow)s(9)c(ff0000)>";
  if (ActorDrawCalls().getSecondFlags(actor) & kActorOwnMissionId) {
    style = "<e(shadow)s(9)c(ffffff)>";
  } else if (entity.GetLinker().GetParent()) {
    style = "<e(shadow)s(9)c(ff00ff)>";
  }
  return style + std::to_string(ActorCalls().getId(actor));
}

// The actor must be the one that belongs to the entity: the entity supplies positions, axes and
// label owners, the actor is what the services are asked about. Each overlay tests its switch
// before calling its service, so one that is off costs no call.
void DebugDrawActor(Render::eContext& context, eGameEntity& entity, eActor* actor) {
  if (v_MIDs.GetBool()) Label(context, &entity, kLabelMissionId, MissionIdLabel(entity, actor), Above(entity));
  if (v_targetClass.GetInt() != 0) {
    Label(context, &entity, kLabelTargetClass, "<e(shadow)s(9)c(ff00ff)>" + ActorDrawCalls().getTargetClass(actor),
          entity.GetPosition());
  }
  if (v_targetSelector.GetInt() != 0) {
    Label(context, &entity, kLabelTargetSelector,
          "<e(shadow)s(9)c(ff00ff)>" + ActorDrawCalls().getTargetSelector(actor), entity.GetPosition());
  }
  const Vec3& p = entity.GetPosition();
  Vec3 direction;
  // The direction is used only when the service returns true; until then it holds no answer. The
  // line is 20 times the direction.
  if (v_forth.GetInt() != 0 && ActorDrawCalls().getForth(actor, direction)) {
    Line(context, p, Vec3(p.x + 20.0f * direction.x, p.y + 20.0f * direction.y, p.z + 20.0f * direction.z), kRed);
  }
  float patherRadius = 0.0f;
  int32_t patherId = 0;
  // The service fills the radius and the id together, so an actor without a record gets neither
  // circle nor label.
  if (v_patherId.GetInt() != 0 && PathfindingDrawCalls().getPatherRecord(actor, patherRadius, patherId)) {
    Circle(context, p, patherRadius, kYellow, kLineLayer);
    Label(context, &entity, kLabelPatherId, std::to_string(patherId), p);
  }
  if (v_axisEntity.GetInt() != 0) {
    // The axes reach three times the bounding radius, 30 units for a radius of 10, so that they
    // stick out of the model. Red, green and blue stand for the first, second and third row of the
    // world matrix.
    const float length = 3.0f * entity.GetRadius();
    const Mat34& world = entity.GetWorldMatrix();
    const Vec3 axes[3] = {world.R0, world.R1, world.R2};
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
      Line(context, p, Vec3(p.x + length * axes[i].x, p.y + length * axes[i].y, p.z + length * axes[i].z), colours[i]);
    }
  }
  eAimTrace trace;
  bool aiming = false;
  if (v_aimTraces.GetInt() != 0 && ActorDrawCalls().getAimTrace(actor, trace, aiming) &&
      (v_aimTraces.GetInt() == 1 || aiming)) {
    // Starts at 1 because each segment joins a point to the one before it, so a trace of no points
    // or one draws nothing. The colours alternate, purple for the first segment and teal for the
    // second, which makes the joints visible.
    for (size_t i = 1; i < trace.points.size(); ++i) {
      Render::DrawLine(context, trace.points[i - 1], trace.points[i], i % 2 == 1 ? kPurple : kTeal, 4);
    }
  }
  Vec3 returnPoint;
  if (v_returnPoint.GetInt() != 0 && ActorDrawCalls().getReturnPoint(actor, returnPoint)) {
    // The return point's own height is replaced by the terrain's, so the line ends on the ground.
    returnPoint.z = TerrainHeight(Vec2(returnPoint.x, returnPoint.y));
    Line(context, p, returnPoint, kOrange);
  }
  float morale = 0.0f;
  if (v_aiMorale.GetInt() != 0 && ActorDrawCalls().getMorale(actor, morale)) {
    // The text is the morale rounded to a whole number, 72.6 giving "73". snprintf cuts it to the
    // buffer, so even a huge value cannot run past the end.
    char text[32];
    (void)std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(morale));
    // The owner here is the actor, whereas the other labels in this function belong to the entity.
    Label(context, actor, 0, text, p);
  }
}

// Draws what belongs to the map and not to one entity: the special areas of the path-finder and
// the two sets of clip regions. It needs the scene camera, whose frustum decides which areas are
// drawn.
void DebugDrawWorld(Render::eContext& context) {
  if (v_gridArea.GetBool()) {
    const eFrustum& frustum = eCamera::Perspective().GetFrustum();
    const std::vector<eSpecialArea> areas = PathfindingDrawCalls().getSpecialAreas();
    for (size_t index = 0; index < areas.size(); ++index) {
      const eSpecialArea& area = areas[index];
      // Only areas with bit 0x10 are shown. Skipping empty outlines also protects the modulo and
      // back() below, which need at least one point.
      if (!(area.flags & 0x10) || area.outline.empty()) continue;
      const Vec3 centre(area.centre.x, area.centre.y, TerrainHeight(area.centre));
      // The centre alone is tested, at terrain height, so an area is drawn or skipped as a whole.
      if (!frustum.ContainsPoint(centre)) continue;
      // Bit 8 wins over 0x40: flags 0x58 give red, 0x50 green and 0x10 blue.
      const uint32_t colour = (area.flags & 8) ? kRed : (area.flags & 0x40) ? kGreen : kBlue;
      for (size_t i = 0; i < area.outline.size(); ++i) {
        const Vec2& a = area.outline[i];
        // The modulo closes the outline: with four points, the last segment runs from point 3 back
        // to point 0.
        const Vec2& b = area.outline[(i + 1) % area.outline.size()];
        // Both ends sit on the terrain, but the line between them is straight and does not follow
        // the ground.
        Line(context, Vec3(a.x, a.y, TerrainHeight(a)), Vec3(b.x, b.y, TerrainHeight(b)), colour);
      }
      // For an area marked as a polygon, a small red circle of radius 2 shows where the outline's
      // last point lies.
      if (area.polygon) {
        const Vec2& last = area.outline.back();
        Circle(context, Vec3(last.x, last.y, TerrainHeight(last)), 2.0f, kRed, kLineLayer);
      }
      if (v_gridAreaNames.GetBool() && !area.typeName.empty()) {
        // The areas are a local list with no lasting address, so the service object acts as the
        // owner and the index as the id. The index counts skipped areas too, so a label's id does
        // not shift as others leave the view.
        Label(context, &PathfindingDrawCalls(), static_cast<int32_t>(index), "<c(ff007f)s(shadow)>" + area.typeName,
              centre);
      }
    }
  }
  // When no region has the name, FindByName supplies the common region's boxes, so something is
  // still drawn.
  if (v_boxWorld.GetBool()) DrawClipRegions(context, Clippers().FindByName(Clippers().GetForAllName()));
  // A current player outside 0 to 17 gets the common region here.
  if (v_userBoxWorld.GetBool()) DrawClipRegions(context, Clippers().GetParams(GetCurrentPlayer().Get()));
}

}  // namespace Scene
