// The fixed layer ids and names, the registry that makes layers by name, and
// the hidden-layer list of the r_layer console command.
//
// Every layer class registers its creator under its name with one line
// beside the class:
//
//   const Render::eLayerRegistrar g_dialog("dialog", [](int32_t id) { ... });
//
// Names are compared without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "render/layer.h"

namespace Render {

// The layer ids; the name of each is in kLayerNames.
constexpr int32_t LAYER_WATER_REFLECTION = -6;
constexpr int32_t LAYER_OCCLUSION_TEST = -5;
constexpr int32_t LAYER_ZPASS = -4;
constexpr int32_t LAYER_SHADOWRECEIVER = -3;
constexpr int32_t LAYER_SHADOWCASTER = -2;
constexpr int32_t LAYER_BACKGROUND = 0;
constexpr int32_t LAYER_ENTITY_OPAQUE = 1;
constexpr int32_t LAYER_ENTITY_OPAQUE_BIASED = 2;
constexpr int32_t LAYER_GROUND = 3;
constexpr int32_t LAYER_ENTITY_ALPHATEST = 4;
constexpr int32_t LAYER_GROUNDSTATIC = 5;
constexpr int32_t LAYER_GROUNDDYNAMIC = 6;
constexpr int32_t LAYER_GROUNDDECAL = 7;
constexpr int32_t LAYER_GROUNDSHADOW = 8;
constexpr int32_t LAYER_SILHOUETTE = 9;
constexpr int32_t LAYER_WATERSCISSOR = 10;
constexpr int32_t LAYER_WATER = 11;
constexpr int32_t LAYER_ALPHA = 12;
constexpr int32_t LAYER_ALPHASORT = 13;
constexpr int32_t LAYER_ALPHAZWRITE = 14;
constexpr int32_t LAYER_HIGHLIGHT = 15;
constexpr int32_t LAYER_HALO = 16;
constexpr int32_t LAYER_FOGOFWAR = 17;
constexpr int32_t LAYER_DEBUG = 18;
constexpr int32_t LAYER_INFO = 19;
constexpr int32_t LAYER_DIALOG = 20;

struct eLayerName {
  const char* name;
  int32_t id;
};
// The 26 {name, id} pairs, 0 to 20 then -2 to -6, ended by a null name.
extern const eLayerName kLayerNames[];

// The id of a layer name (case ignored); false for an unknown name.
[[nodiscard]] bool FindLayerId(const char* name, int32_t& id);
// The name of an id, or null.
const char* FindLayerName(int32_t id);

using eLayerCreator = std::function<std::unique_ptr<eLayer>(int32_t id)>;

// Adds a creator; a name registered twice is made by the first.
void RegisterLayer(const char* name, eLayerCreator create);

struct eLayerRegistrar {
  eLayerRegistrar(const char* name, eLayerCreator create) { RegisterLayer(name, std::move(create)); }
};

// The layer of an id, made by the creator registered under its name. An id
// outside the table, or a name nobody registered, gives null and a warning.
std::unique_ptr<eLayer> CreateLayer(int32_t id);

// The hidden-layer list: contexts draw only layers that are shown.
bool IsLayerShown(int32_t id);
// Shown: the id leaves the list (its first occurrence); hidden: it is
// appended unless present.
void SetLayerShown(int32_t id, bool shown);

}  // namespace Render
