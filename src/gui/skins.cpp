/*
 * Keeps the position of the current skin and resolves it against the skins' node of the key tree.
 * Names matter only when a skin is chosen or tested for; afterwards the position alone counts. The
 * node is looked up afresh on each call, so no pointer into the tree is held across a reload.
 */
#include "gui/skins.h"

#include "core/error.h"
#include "core/service.h"
#include "io/key_tree.h"
#include "startup/services.h"

namespace GUI {
namespace {

int32_t g_currentSkin = 0;

const eRegistry::eNode* SkinsNode() { return eRegistry::GetRoot().FindChild(GetSkinRootKey()); }

}  // namespace

void SetSkin(const std::string& name) {
  if (const eRegistry::eNode* skins = SkinsNode()) {
    for (size_t i = 0; i < skins->children.size(); ++i) {
      if (skins->children[i]->name == name) {
        // The index changes only on a match, so a failed search leaves the previous skin's index
        // in place.
        g_currentSkin = static_cast<int32_t>(i);
        return;
      }
    }
  }
  ERROR_REPORT("Can't apply desired skin");
}

bool HasSkin(const std::string& name) {
  if (const eRegistry::eNode* skins = SkinsNode()) {
    for (const auto& child : skins->children) {
      if (child->name == name) return true;
    }
  }
  return false;
}

void SetDefaultSkin() { SetSkin("default_skin"); }

int32_t GetSkinIndex() { return g_currentSkin; }

const char* GetSkinRootKey() { return "interfaceskin"; }

std::string GetSkinString(const std::string& key) {
  const eRegistry::eNode* skins = SkinsNode();
  if (!skins || key.empty()) return "";
  const eRegistry::eNode* skin = skins->GetChild(g_currentSkin);
  const eRegistry::eNode* node = skin ? skin->FindPath(key) : nullptr;
  return node ? node->value : "";
}

// The old index is saved before the body runs SetSkin. Selectors nest: from skin 0, an outer one
// for 2 and an inner one for 1 restore 2, then 0.
eSkinSelector::eSkinSelector(const std::string& name) : saved_(g_currentSkin) { SetSkin(name); }

eSkinSelector::~eSkinSelector() { g_currentSkin = saved_; }

namespace {

// The data start-up's and every reload's "GUI::LoadDefaultSkin".
const Core::tBinding g_loadDefaultSkin(Startup::Gui().loadDefaultSkin, &SetDefaultSkin);

}  // namespace

}  // namespace GUI
