/*
 * Connects layer ids, layer names and the functions that create layers, and keeps the list of
 * hidden layers. CreateLayer goes from id to name through kLayerNames, then from name to creator
 * through the registered entries, so a class must have registered under a name in the table before
 * its id is requested. The creators and the hidden ids are static locals behind functions, so
 * registrars in other source files can run during static initialisation in any order. The r_layer
 * command finds the id by name and then reads or changes the hidden list.
 */
#include "render/layer_registry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/named_entry.h"
#include "io/active_template.h"

namespace Render {

// The null name must stay last, because FindLayerName stops only there or at a match. The position
// of an entry has no meaning, but each id should appear once, since the first match wins.
const eLayerName kLayerNames[] = {
    {"background", LAYER_BACKGROUND},
    {"entity_opaque", LAYER_ENTITY_OPAQUE},
    {"entity_opaque_biased", LAYER_ENTITY_OPAQUE_BIASED},
    {"ground", LAYER_GROUND},
    {"entity_alphatest", LAYER_ENTITY_ALPHATEST},
    {"groundstatic", LAYER_GROUNDSTATIC},
    {"grounddynamic", LAYER_GROUNDDYNAMIC},
    {"grounddecal", LAYER_GROUNDDECAL},
    {"groundshadow", LAYER_GROUNDSHADOW},
    {"silhouette", LAYER_SILHOUETTE},
    {"waterscissor", LAYER_WATERSCISSOR},
    {"water", LAYER_WATER},
    {"alpha", LAYER_ALPHA},
    {"alphasort", LAYER_ALPHASORT},
    {"alphazwrite", LAYER_ALPHAZWRITE},
    {"highlight", LAYER_HIGHLIGHT},
    {"halo", LAYER_HALO},
    {"fogofwar", LAYER_FOGOFWAR},
    {"debug", LAYER_DEBUG},
    {"info", LAYER_INFO},
    {"dialog", LAYER_DIALOG},
    {"shadowcaster", LAYER_SHADOWCASTER},
    {"shadowreceiver", LAYER_SHADOWRECEIVER},
    {"zpass", LAYER_ZPASS},
    {"occlusion_test", LAYER_OCCLUSION_TEST},
    {"water_reflection", LAYER_WATER_REFLECTION},
    {nullptr, 0},
};

namespace {

struct eCreatorEntry {
  // Only the pointer is kept, so the string must live as long as the registry; a string literal
  // does.
  const char* name;
  eLayerCreator create;
};

std::vector<eCreatorEntry>& Creators() {
  static std::vector<eCreatorEntry> creators;
  return creators;
}

// Only the thread that renders and the console (on the main thread, between
// frames) touch it.
std::vector<int32_t>& HiddenLayers() {
  static std::vector<int32_t> hidden;
  return hidden;
}

// r_layer [show|hide] "layer_name": without a mode it logs whether the layer
// is shown.
void LayerCommand(ActiveTemplate::eParser& parser) {
  parser.NextToken();
  std::string mode;
  // The mode is a bare word and the name a string: r_layer hide "water" reads hide as the mode,
  // finds id 11 for the name and adds 11 to the hidden list.
  if (parser.GetType() == ActiveTemplate::eParser::Identifier) {
    mode = parser.ReadIdent();
    parser.NextToken();
  }
  const std::string name = parser.ReadString();
  if (!parser.GetError().empty()) return;
  parser.NextToken();
  // The whole line is parsed before anything is looked up or changed, so a malformed command has
  // no effect on the list.
  if (!parser.CheckEnd()) return;
  int32_t id = 0;
  if (!FindLayerId(name.c_str(), id)) {
    Core::eLogMessage(Core::eLogMessage::Error) << "layer not found\n";
    return;
  }
  if (mode.empty()) {
    Core::eLogMessage(Core::eLogMessage::Debug) << (IsLayerShown(id) ? "1" : "0") << "\n";
  } else if (mode == "show") {
    SetLayerShown(id, true);
  } else if (mode == "hide") {
    SetLayerShown(id, false);
  } else {
    // The mode is checked last, so an unknown layer is reported before an unknown mode.
    parser.SetError("invalid layer mode");
  }
}

const Core::eCommandRegistrar g_layerCommand("r_layer", &LayerCommand, "r_layer [show|hide] \"layer_name\"");

}  // namespace

bool FindLayerId(const char* name, int32_t& id) {
  const eLayerName* entry = Core::FindNamedEntry(kLayerNames, name);
  // On failure id keeps the caller's value.
  if (!entry) return false;
  id = entry->id;
  return true;
}

const char* FindLayerName(int32_t id) {
  for (const eLayerName* entry = kLayerNames; entry->name; ++entry) {
    if (entry->id == id) return entry->name;
  }
  return nullptr;
}

// Appends without looking for an earlier entry of that name; the order of registration decides
// which one CreateLayer finds.
void RegisterLayer(const char* name, eLayerCreator create) { Creators().push_back({name, std::move(create)}); }

std::unique_ptr<eLayer> CreateLayer(int32_t id) {
  const char* name = FindLayerName(id);
  if (!name) {
    ERROR_WARNING_FMT(eFormat("no render layer has the id %1%") << id);
    return nullptr;
  }
  for (const eCreatorEntry& entry : Creators()) {
    // The id is passed on, so one creator function can serve several layers. A null that the
    // creator returns reaches the caller without a warning.
    if (Core::NamesEqualNoCase(entry.name, name)) return entry.create(id);
  }
  ERROR_WARNING_FMT(eFormat("the render layer \"%1%\" has no layer class") << name);
  return nullptr;
}

bool IsLayerShown(int32_t id) {
  // Only hidden ids are stored, so a layer starts out shown without any set-up, and so does an id
  // outside the table.
  const std::vector<int32_t>& hidden = HiddenLayers();
  return std::find(hidden.begin(), hidden.end(), id) == hidden.end();
}

void SetLayerShown(int32_t id, bool shown) {
  std::vector<int32_t>& hidden = HiddenLayers();
  const auto found = std::find(hidden.begin(), hidden.end(), id);
  // Repeating a call changes nothing: an id is added only when absent, so the list holds it at
  // most once and one erase is enough to show it again.
  if (shown && found != hidden.end()) hidden.erase(found);
  if (!shown && found == hidden.end()) hidden.push_back(id);
}

}  // namespace Render
