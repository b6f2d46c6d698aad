/*
 * Keeps the tables of light sources and computes how strongly one source lights a point. Sources
 * enter the registry through SetRegistered, and RebuildActiveLights filters and sorts them into
 * the active list that the rest of the renderer indexes by id. The registry and active list hold
 * plain pointers and own nothing, so the destructor takes a dying source out of them; only preview
 * sources are owned here. SwitchSceneLights sets the active list and main light aside for a
 * preview and later puts them back.
 */
#include "render/light_sources.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/lights.h"

namespace Render {
namespace {

struct eLightTables {
  std::vector<eLightSource*> registry;
  std::vector<uint16_t> freeIndices;
  std::vector<eLightSource*> active;
  // The preview switch: the scene's list and main light while a preview
  // shows its own, and the preview's sources.
  bool previewing = false;
  std::vector<eLightSource*> savedActive;
  D3D9::eLight savedMainLight;
  std::vector<std::unique_ptr<eLightSource>> previewSources;
};

eLightTables& Tables() {
  static eLightTables* tables = new eLightTables();  // never destroyed: sources may outlive the statics
  return *tables;
}

void EraseFrom(std::vector<eLightSource*>& list, const eLightSource* source) {
  list.erase(std::remove(list.begin(), list.end(), source), list.end());
}

}  // namespace

// Type 0 is no Direct3D light type; IntensityAt treats anything but a spot light as a point light.
eLightSource::eLightSource() { light.type = static_cast<D3D9::eLightType>(0); }

eLightSource::~eLightSource() {
  SetRegistered(false);
  eLightTables& tables = Tables();
  EraseFrom(tables.active, this);
  // A scene light can be destroyed while a preview is showing, when its pointer waits in the saved
  // list. Removing a source from the active list moves later ids down by one.
  EraseFrom(tables.savedActive, this);
}

// Changes the registry alone: the active list follows at the next rebuild. If index 3 is freed and
// then 7, the next source gets 7 and the one after it 3.
void eLightSource::SetRegistered(bool on) {
  if (on == (registryIndex >= 0)) return;
  eLightTables& tables = Tables();
  if (on) {
    if (!tables.freeIndices.empty()) {
      registryIndex = tables.freeIndices.back();
      tables.freeIndices.pop_back();
      tables.registry[static_cast<size_t>(registryIndex)] = this;
    } else {
      registryIndex = static_cast<int32_t>(tables.registry.size());
      tables.registry.push_back(this);
    }
    return;
  }
  // The slot is emptied rather than erased, because the other sources remember their own indices.
  tables.registry[static_cast<size_t>(registryIndex)] = nullptr;
  tables.freeIndices.push_back(static_cast<uint16_t>(registryIndex));
  registryIndex = -1;
}

float eLightSource::IntensityAt(const Vec3& point) const {
  const Vec3 position = GetPosition();
  const float d = std::sqrt(Vec3::DistanceSquared(position, point));
  if (d > light.range) return 0.0f;
  const float denominator = light.attenuation0 + light.attenuation1 * d + light.attenuation2 * d * d;
  // A light that does not fall off sensibly lights nothing rather than
  // everything at infinite or negative strength.
  if (!(denominator > 0.0f)) return 0.0f;
  // With attenuations 1, 0 and 0.25, a point at distance 2 gets 1 / (1 + 1) = 0.5.
  const float a = 1.0f / denominator;
  if (light.type != D3D9::LIGHT_SPOT) return a;
  const Vec3 toLight = UnitLightVector(Difference(position, point));
  // The cosine of the angle between the spot's axis and the ray to the point; it is negated
  // because toLight runs from the point back to the light.
  const float rho = -DotProduct(toLight, LightVector(light.direction));
  const float cosOuter = std::cos(light.phi * 0.5f);
  if (rho <= cosOuter) return 0.0f;
  const float cosInner = std::cos(light.theta * 0.5f);
  // Fades from the inner cone to the outer one. With cosines 1 and 0.5, rho = 0.75 lies halfway
  // and a falloff of 1 halves the intensity. If the inner cone is not narrower than the outer, rho
  // has already passed cosInner and this division is not reached.
  if (rho < cosInner) return a * std::pow((rho - cosOuter) / (cosInner - cosOuter), light.falloff);
  return a;
}

void ClearLightRegistry() {
  eLightTables& tables = Tables();
  for (eLightSource* source : tables.registry) {
    // Without this reset, a later SetRegistered(false) or destructor would index the emptied
    // table.
    if (source) source->registryIndex = -1;
  }
  tables.registry.clear();
  tables.freeIndices.clear();
}

int32_t GetLightRegistrySize() { return static_cast<int32_t>(Tables().registry.size()); }

eLightSource* GetRegisteredLight(int32_t index) {
  const std::vector<eLightSource*>& registry = Tables().registry;
  return index >= 0 && static_cast<size_t>(index) < registry.size() ? registry[static_cast<size_t>(index)] : nullptr;
}

void RebuildActiveLights() {
  eLightTables& tables = Tables();
  tables.active.clear();
  for (eLightSource* source : tables.registry) {
    // TakesPart must not register a source, since growing the registry would invalidate this loop.
    if (source && source->owner && source->owner->TakesPart()) tables.active.push_back(source);
  }
  std::sort(tables.active.begin(), tables.active.end(), [](const eLightSource* a, const eLightSource* b) {
    if (a->priority != b->priority) return a->priority > b->priority;
    return a->sortKey < b->sortKey;
  });
}

int32_t GetActiveLightCount() { return static_cast<int32_t>(Tables().active.size()); }

eLightSource* GetActiveLight(int32_t id) {
  const std::vector<eLightSource*>& active = Tables().active;
  return id >= 0 && static_cast<size_t>(id) < active.size() ? active[static_cast<size_t>(id)] : nullptr;
}

void SwitchSceneLights(bool on) {
  eLightTables& tables = Tables();
  if (on != tables.previewing) return;  // unpaired
  D3D9::eLight& main = GetLightSlot(2);
  if (!on) {
    // Saved as a whole record, so changes a preview makes to slot 2 are dropped on the way back.
    // Slots 0 and 1 are not touched.
    tables.savedMainLight = main;
    main = GetDefaultLight();
    tables.savedActive.swap(tables.active);
    tables.active.clear();
    tables.previewing = true;
    return;
  }
  tables.active.clear();
  tables.previewSources.clear();
  tables.active.swap(tables.savedActive);
  tables.savedActive.clear();
  main = tables.savedMainLight;
  tables.previewing = false;
}

eLightSource* AddPreviewLight(const D3D9::eLight& light) {
  eLightTables& tables = Tables();
  tables.previewSources.push_back(std::make_unique<eLightSource>());
  // The vector may move its owning pointers as it grows but not the sources, so the returned
  // pointer stays valid. rangeSquared is still 0 here, and SelectLights lists the light only once
  // the caller has set it.
  eLightSource* source = tables.previewSources.back().get();
  source->light = light;
  tables.active.push_back(source);
  return source;
}

// Each destructor takes its source out of the active list; the preview switch itself stays as it
// is.
void ReleasePreviewLights() { Tables().previewSources.clear(); }

}  // namespace Render
