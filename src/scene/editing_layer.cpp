#include "scene/editing_layer.h"

#include "core/service.h"
#include "entity/services.h"

namespace Scene {

namespace {

int32_t g_editingLayer = 0;

// The entities are made on the layer being edited.
const Core::tBinding g_layerForEntities(Entity::SceneCalls().getEditingLayer, &GetEditingLayer);

}  // namespace

int32_t GetEditingLayer() { return g_editingLayer; }
void SetEditingLayer(int32_t layer) { g_editingLayer = layer; }

}  // namespace Scene
