/*
 * Draws an entity's model into a picture with a camera and lights of its own, and exposes those
 * settings as named properties. A draw starts at the static ePreviewExtender::Render, which looks
 * the name up in lower case in the entity's extender and hands over to ePreview::Render, or to the
 * built-in dummy. That method works on state shared by the whole renderer: it overrides the draw
 * state, the preview camera and the lights, draws through one context, then puts the draw state
 * and scene lights back. Two preview draws therefore must not overlap.
 */
#include "entity/extenders/preview_extender.h"

#include <algorithm>
#include <cmath>

#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "dda/handlers.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "math/math_constants.h"
#include "platform/char_table.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/image/target.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/primitive.h"

namespace {

constexpr float kPreviewRadians = MATH_PI / 180.0f;
// A directional light is a point light this far away, reaching twice as far.
constexpr float kSunDistance = 100000.0f;
// Must stay above kSunDistance: a device light has no effect beyond its range, so a shorter one
// would leave the model unlit.
constexpr float kSunRange = 200000.0f;
// The per-draw flag word while a preview draws.
constexpr uint32_t kPreviewDrawFlags = 4;

// The order follows eLight::eType, because the property stores the index: "spot" is entry 2 and
// Spot is 2. Reordering one without the other changes what a chosen name means.
const char* const kLightTypeNames[] = {"directional", "point", "spot", nullptr};

const DDA::eParamHints& LightTypeHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListMode(DDA::eParamHints::ListIndex)
        .SetStringTable(kLightTypeNames)
        .SetFlag(DDA::eParamHints::FlagBound, true)
        .SetFlag(DDA::eParamHints::FlagFreeText, false);
    return made;
  }();
  return hints;
}

const DDA::eParamHints& ColourHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    DDA::MakeBrowserHints(made, "color_browser");
    return made;
  }();
  return hints;
}

// Names pass through here both when they are set and when they are looked up, which is what makes
// the lookup ignore case. Null becomes an empty name.
std::string LowerName(const char* text) {
  std::string name = text ? text : "";
  Platform::ToLowerInPlace(name);
  return name;
}

// A channel halved, as a fraction.
float HalfChannel(uint8_t channel) { return static_cast<float>(std::min(channel >> 1, 255)) / 255.0f; }

}  // namespace

namespace Entity {

namespace Preview {

void eCamera::DDA_Handle() {
  DDA::Parameter<Vec3>("origin", &origin);
  DDA::Parameter<Vec3>("lookat", &lookAt);
  DDA::Parameter<float>("horizon", &horizon);
  DDA::Parameter<float>("fov", &fov);
}

void eLight::SetName(const char* text) { name = eTag(LowerName(text)); }

void eLight::DDA_Handle() {
  DDA::Parameter<int>("type", &type, &LightTypeHints());
  DDA::Parameter<eRGBAColor>("ambient", &ambient, &ColourHints());
  DDA::Parameter<eRGBAColor>("diffuse", &diffuse, &ColourHints());
  DDA::Parameter<Vec3>("position", &position);
  DDA::Parameter<Vec3>("direction", &direction);
  DDA::Parameter<float>("range", &range);
  DDA::Parameter<float>("theta", &theta);
  DDA::Parameter<float>("phi", &phi);
  DDA::Parameter<float>("falloff", &falloff);
}

// Ambient is not part of the result; Render adds it up separately through GetAmbientShare.
D3D9::eLight eLight::ToDeviceLight() const {
  D3D9::eLight light;
  light.type = D3D9::LIGHT_POINT;
  // The type is a plain integer filled from a property, so a value outside the enum is possible
  // and ends in the default branch as a point light.
  switch (type) {
    case Directional: {
      const Vec3 away = Render::UnitLightVector(direction);
      // A unit direction of (1, 0, 0) puts the light at (-100000, 0, 0), so that its rays reach
      // the model almost parallel and travel along the direction.
      light.position = {-away.x * kSunDistance, -away.y * kSunDistance, -away.z * kSunDistance};
      light.range = kSunRange;
      break;
    }
    case Spot: {
      const Vec3 along = Render::UnitLightVector(direction);
      light.type = D3D9::LIGHT_SPOT;
      light.position = {position.x, position.y, position.z};
      light.direction = {along.x, along.y, along.z};
      light.range = range;
      light.falloff = falloff;
      // The device wants radians: the default cone angles of 45 and 90 degrees become about 0.785
      // and 1.571.
      light.theta = theta * kPreviewRadians;
      light.phi = phi * kPreviewRadians;
      break;
    }
    default:
      light.position = {position.x, position.y, position.z};
      light.range = range;
      break;
  }
  // The device divides a light's strength by the sum of its attenuation terms; this constant term
  // keeps that sum from being zero.
  light.attenuation0 = 1.0f;
  // Full white gives 255 >> 1 = 127, and 127 / 255 is about 0.498 per channel. The colour's own
  // alpha is ignored.
  light.diffuse = {HalfChannel(diffuse.Red()), HalfChannel(diffuse.Green()), HalfChannel(diffuse.Blue()), 1.0f};
  return light;
}

Vec3 eLight::GetAmbientShare() const {
  return Vec3(HalfChannel(ambient.Red()), HalfChannel(ambient.Green()), HalfChannel(ambient.Blue()));
}

}  // namespace Preview

// Stored in lower case because ePreviewExtender::Render searches with a lower-case name; a name
// set in another way could be missed.
void ePreview::SetName(const char* text) { name = eTag(LowerName(text)); }

void ePreview::DDA_Handle() {
  if (DDA::BeginGroup("camera")) {
    camera.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("lights")) {
    lights.DDA_Handle();
    DDA::EndGroup();
  }
}

// Copies field by field, so a field added to eCamera or eLight has to be added here too. The
// source must be another object, since the light list is cleared before the source's is read.
void ePreview::CopyFrom(const ePreview& source) {
  camera.origin = source.camera.origin;
  camera.lookAt = source.camera.lookAt;
  camera.horizon = source.camera.horizon;
  camera.fov = source.camera.fov;
  lights.Clear();
  for (const Preview::eLight* light : source.lights) {
    auto* copy = new Preview::eLight();
    copy->name = light->name;
    copy->type = light->type;
    copy->ambient = light->ambient;
    copy->diffuse = light->diffuse;
    copy->position = light->position;
    copy->direction = light->direction;
    copy->range = light->range;
    copy->theta = light->theta;
    copy->phi = light->phi;
    copy->falloff = light->falloff;
    // The list keeps the raw pointer; nothing in this method deletes the copy.
    lights.AppendItem(copy);
  }
  name = source.name;
}

void ePreview::Render(eEntity& entity, Render::eTarget& target) const {
  eSkeleton* skeleton = entity.GetSkeleton();
  Render::eSurface* surface = target.GetSurface();
  if (!skeleton || !surface) return;
  if (entity.GetKind() & eEntity::KindActor) {
    Core::NoteStandIn("Actors: previews of machine-gun crews show no mounted gun");
  }

  Render::eDrawState& state = Render::GetDrawState();
  // A full copy, taken before the first override, since state refers to the shared object itself.
  const Render::eDrawState saved = state;
  state.overrideAlpha = 255;
  state.renderDetail = 0;
  state.drawFlags = kPreviewDrawFlags;

  // The picture fills the target's shown rectangle: an icon drawn at twice
  // its size into the corner of a bigger target, a shared target's own part
  // of its page.
  const Rect& frame = target.GetFrame().rect;
  const Rect& visible = target.GetVisible();
  // The overlap of the two rectangles: a frame of 0..64 with a visible part of 0..32 gives a
  // picture 32 wide. Its size becomes the camera's viewport, and the same rectangle is the
  // context's viewport, so the two must stay in step.
  const Rect shown(std::max(frame.left, visible.left), std::max(frame.top, visible.top),
                   std::min(frame.right, visible.right), std::min(frame.bottom, visible.bottom));
  if (shown.right <= shown.left || shown.bottom <= shown.top) return;

  // This is the renderer's shared preview camera, not Preview::eCamera. The viewport, angle and
  // position are set for each draw, so nothing carries over from the one before.
  eCamera& view = eCamera::Preview();
  view.SetViewport(Vec2(static_cast<float>(shown.right - shown.left), static_cast<float>(shown.bottom - shown.top)));
  view.SetFieldOfView(camera.fov * kPreviewRadians);
  view.SetLookAt(camera.origin, camera.lookAt, camera.horizon * kPreviewRadians, false);

  // Only the preview's lights: the scene's are set aside, and the ambient
  // is the sum of the lights' own.
  Render::SwitchSceneLights(false);
  D3D9::eLight& main = Render::GetLightSlot(2);
  // The sum starts from black because the slot is shared and may hold an earlier value. It is not
  // clamped: two lights of ambient 0x7F give 63 / 255 each, about 0.494 together.
  main.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
  Render::eLightList list;
  for (const Preview::eLight* light : lights) {
    (void)Render::AddPreviewLight(light->ToDeviceLight());
    // The ids run 0, 1, 2 in the order the lights are added.
    list.ids.push_back(list.count++);
    const Vec3 share = light->GetAmbientShare();
    main.ambient.r += share.x;
    main.ambient.g += share.y;
    main.ambient.b += share.z;
  }
  // Points at a local list, so it may only stay set until this method returns. Without lights it
  // is null rather than an empty list.
  state.lights = list.count > 0 ? &list : nullptr;

  {
    // The block ends the context before the draw state is put back, so everything it draws still
    // sees the overrides.
    Render::eContext context;
    context.Init(false);
    for (const std::unique_ptr<Render::eLayer>& layer : context.GetLayers()) {
      // Only layers that use the perspective camera are given the preview's; the others keep their
      // own.
      if (layer->GetCamera() == &eCamera::Perspective()) layer->SetCamera(&view);
    }
    context.SetTarget(tRef<Render::eSurface>(surface), tRef<Render::eSurface>(target.GetDepth()));
    context.SetViewport(shown);
    skeleton->Draw(context);
    context.BeginScene(true);
    context.Draw(true);
    context.Destroy();
  }

  // Also drops the pointer to the local light list, which would otherwise dangle.
  state = saved;
  Render::SwitchSceneLights(true);
}

// --- The built-in preview ------------------------------------------------------------------

ePreviewDummy::ePreviewDummy() {
  name = eTag("preview_dummy");
  camera.origin = Vec3(4.9587f, -15.205f, 22.431f);
  camera.lookAt = Vec3(6.7925f, -1.9727f, 1.5008f);
  camera.horizon = -155.3989f;
  camera.fov = 45.0f;
  // The list holds the light as soon as it is appended; the returned pointer only serves to fill
  // in the fields that differ from the defaults.
  auto add = [this](const char* lightName) {
    auto* light = new Preview::eLight();
    light->SetName(lightName);
    lights.AppendItem(light);
    return light;
  };
  Preview::eLight* first = add("light1");
  first->direction = Vec3(-0.1568f, 0.1125f, -0.4613f);
  // The only one of the three with an ambient colour, so the dummy's ambient is 63 / 255, about
  // 0.247 per channel.
  first->ambient = eRGBAColor(0xFF7F7F7F);
  Preview::eLight* second = add("light2");
  second->position = Vec3(17.3417f, -3.3774f, 8.1175f);
  Preview::eLight* third = add("light3");
  third->type = Preview::eLight::Point;
  third->position = Vec3(-22.1379f, 16.2194f, -21.3417f);
}

const ePreviewDummy& ePreviewDummy::Get() {
  // Never destroyed: icons may be drawn up to the program's end.
  static const auto* dummy = new ePreviewDummy;
  return *dummy;
}

// --- The extender --------------------------------------------------------------------------

ePreviewExtender::ePreviewExtender() {
  Subscribe(5, true);
  Subscribe(14, true);
}

tRef<eResource> ePreviewExtender::New() const { return tRef<eResource>(new ePreviewExtender(), kAdoptRef); }

// A source of another kind leaves the previews as they are. The test for itself matters because
// clearing the list would otherwise destroy the previews about to be copied.
eResource* ePreviewExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const ePreviewExtender*>(&source);
  if (!other || other == this) return this;
  previews.Clear();
  for (const ePreview* preview : other->previews) {
    auto* copy = new ePreview();
    copy->CopyFrom(*preview);
    previews.AppendItem(copy);
  }
  return this;
}

bool ePreviewExtender::Render(eEntity* entity, Render::eTarget& target, const std::string& name, bool useDefault) {
  // Null and entities of other kinds leave here, before the default view is considered, so nothing
  // is drawn for them.
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return false;
  if (auto* extender = dynamic_cast<ePreviewExtender*>(game->FindExtender(eTag("preview")))) {
    // Asking for "Icon" finds "icon".
    if (const ePreview* preview = extender->previews.Find(LowerName(name.c_str()).c_str())) {
      preview->Render(*entity, target);
      return true;
    }
  }
  if (!useDefault) return false;
  ERROR_WARNING_FMT(eFormat("Can't find entity preview for entity \"%1%\", rendering default view")
                    << Entity::GetName(entity));
  ePreviewDummy::Get().Render(*entity, target);
  // False although a picture was drawn: the caller learns that the name was missing, not that the
  // target is empty.
  return false;
}

namespace {

// Ties the name used in descriptions to the factory at program start; Render's FindExtender call
// relies on the same name.
const eExtenderRegistrar g_previewKind("preview", &MakeExtender<ePreviewExtender>);

}  // namespace

}  // namespace Entity
