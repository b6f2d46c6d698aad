/*
 * Keeps one shared layer number, 0 until set; setting notifies nobody.
 */
#include "editor/editing_layer.h"

namespace SceneEditor {

namespace {
int g_editingLayer = 0;
}  // namespace

int GetEditingLayer() { return g_editingLayer; }
void SetEditingLayer(int layer) { g_editingLayer = layer; }

}  // namespace SceneEditor
