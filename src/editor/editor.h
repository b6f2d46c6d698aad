// The editor framework: what every editing tool of the map and mission
// editors stands on. The scene-control base with its mode registry, the
// ground pick and the scene view that hands its input and drawing to the
// current mode (control/); the editing-mode base, which drags, edge-drags and
// holds; the selection sets and the entity selection with its filter; the
// one undo history with its per-kind modified marks, the entity operations
// and the history dialog "se_history"; the desktop state tree saved in
// "editor_desktop.set"; and the breed editor's unit dialogs over a breed's
// starting inventory and properties (units/).
//
// It lies above the scene, the mission logic, the GUI and the items, and calls the
// subsystems above it (entity managers, profiles, actors) through the
// groups of services.h. It binds the GUI's
// "SceneEditor::State::eSerializer::Register", the scene manager's
// "Editor::eUndo::ClearModified", and, while a scene view exists, the GUI's
// and the renderer's scene-view entries. Everything runs on the main thread.
#pragma once

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/control/scene_editor.h"
#include "editor/control/scene_view.h"
#include "editor/desktop_state.h"
#include "editor/entity_operations.h"
#include "editor/history.h"
#include "editor/history_dialog.h"
#include "editor/missions_info.h"
#include "editor/selection.h"
#include "editor/selection_entity.h"
#include "editor/services.h"
#include "editor/set_serialize.h"
#include "editor/units/filling_dialog.h"
#include "editor/units/inventory_dialog.h"
#include "editor/units/props_dialog.h"
