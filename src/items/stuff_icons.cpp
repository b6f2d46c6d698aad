#include "items/stuff_icons.h"

#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/entity.h"
#include "entity/extenders/preview_extender.h"
#include "entity/files/descriptions.h"
#include "io/resource_name.h"
#include "items/services.h"
#include "items/stuff.h"
#include "platform/d3dx/d3dx.h"
#include "render/image/target.h"
#include "render/material/material.h"
#include "render/surface.h"

namespace Stuff {

namespace {

Core::eConsoleVariable g_stuffView("dbg_stuffView", 0);

// The program's generator is the interface's while an icon is made, and the
// game generator's state is put back on the way out, also when rendering
// throws: icons are made inside the interface's drawing, whenever a panel
// first shows an item, and must not shift the simulation's draws.
class eInterfaceRandomScope {
 public:
  eInterfaceRandomScope() : current_(Core::g_CurrentRandom), game_(Core::g_GameRandom) {
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
  }
  ~eInterfaceRandomScope() {
    Core::g_GameRandom = game_;
    Core::g_CurrentRandom = current_;
  }
  eInterfaceRandomScope(const eInterfaceRandomScope&) = delete;
  eInterfaceRandomScope& operator=(const eInterfaceRandomScope&) = delete;

 private:
  eRandom* current_;
  eRandom game_;
};

const char* PresetOf(int32_t variant) {
  switch (variant) {
    case 1:
      return "stuff_primary";
    case 2:
      return "stuff_secondary";
    default:
      return "stuff";
  }
}

D3D9::eSurface9* DeviceSurface(const eSprite& sprite) {
  const Render::eSurface* surface = sprite.GetSurface();
  return surface ? surface->GetSurface() : nullptr;
}

// Copies the source rectangle of the target into the whole picture of the
// icon's size (a texture may be bigger: its size rounds up).
void CopyDown(Render::eTarget& target, const Rect& source, eSprite& icon, const tPoint2<int>& size, uint32_t filter) {
  D3D9::eSurface9* from = DeviceSurface(target);
  D3D9::eSurface9* to = DeviceSurface(icon);
  if (!from || !to) return;
  const D3DX::eRect sourceRect{source.left, source.top, source.right, source.bottom};
  const D3DX::eRect destRect{0, 0, size.x, size.y};
  if (D3DX::LoadSurfaceFromSurface(to, nullptr, &destRect, from, nullptr, &sourceRect, filter, 0) != D3D9::OK) {
    ERROR_WARNING_FMT(eFormat("Can't copy the stuff icon (filter %1%)") << filter);
  }
}

void SaveSurface(const eSprite& sprite, const char* name) {
  if (Render::eSurface* surface = sprite.GetSurface()) {
    (void)surface->Save(eResourceName((eFormat("@screenshots/%1%.bmp") << name).GetText()), nullptr);
  }
}

void ClearCommand(ActiveTemplate::eParser&) { eViewManager::Get().Clear(); }

const Core::eCommandRegistrar g_clearCommand("ui_clearStuffViewManager", &ClearCommand, "clears stuff sprites cache");

// Made at start-up: its target is made with the others when the first video
// mode is applied.
[[maybe_unused]] const eViewManager& g_manager = eViewManager::Get();

}  // namespace

eViewManager::eViewManager() { Subscribe(kEventWorldDestroyed); }

eViewManager::~eViewManager() = default;

eViewManager& eViewManager::Get() {
  // Never destroyed: the render targets' manager keeps its record.
  static auto* manager = new eViewManager;
  return *manager;
}

void eViewManager::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldDestroyed) Clear();
}

void eViewManager::Clear() { icons_.clear(); }

tPoint2<int> eViewManager::IconSize(const eStuff& stuff, int32_t variant) {
  switch (variant) {
    case 0: {
      const tPoint2<int> cell = Inventory::InterfaceCalls().cellSize();
      const eStuff::eInventoryParams& params = stuff.GetInventoryParams();
      return {params.width * cell.x, params.height * cell.y};
    }
    case 1:
      return {115, 43};
    case 2:
      return {71, 43};
    default:
      return {0, 0};
  }
}

eSprite* eViewManager::GetIcon(const eStuff* stuff, int32_t variant) {
  if (!stuff) return nullptr;
  const eInterfaceRandomScope random;
  for (const std::unique_ptr<eIcon>& icon : icons_) {
    if (icon->stuff == stuff && icon->variant == variant) return icon->sprite.Get();
  }
  auto icon = std::make_unique<eIcon>();
  icon->stuff = stuff;
  icon->variant = variant;
  icon->sprite = MakeIcon(*stuff, variant);
  icons_.push_back(std::move(icon));
  return icons_.back()->sprite.Get();
}

tRef<eSprite> eViewManager::MakeIcon(const eStuff& stuff, int32_t variant) {
  const tPoint2<int> size = IconSize(stuff, variant);
  tRef<eSprite> icon(new eSprite(), kAdoptRef);
  if (size.x <= 0 || size.y <= 0) {
    // Nothing to show: an empty picture that draws nothing.
    icon->CreateTexture(size, 0, eSprite::FlagColourOnly | eSprite::FlagAlpha);
    return icon;
  }
  icon->CreateTexture(size, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
  if (Render::eMaterial* material = icon->GetMaterial()) material->flags |= Render::eMaterial::FlagFiltered;

  Render::eTarget* target = target_.GetTarget();
  if (!target) return icon;  // no render targets yet: the icon stays blank
  // Rendered at twice the icon's size into the target's corner.
  const Rect source(0, 0, 2 * size.x, 2 * size.y);
  if (!(target->GetVisible() == source)) target->SetShown(source);
  target->Clear(0, 1.0f, 0);
  RenderPreview(stuff, variant, *target);
  CopyDown(*target, source, *icon, size, kFilterBox);
  if (g_stuffView.GetInt() != 0) SaveDebugPictures(*target, *icon, source);
  return icon;
}

void eViewManager::RenderPreview(const eStuff& stuff, int32_t variant, Render::eTarget& target) {
  eEntity* prototype = Entity::Raw::GetPrototype(stuff.GetEntityName());
  if (!prototype) {
    ERROR_WARNING_FMT(eFormat("Can't render entity preview \"%1%\" (entity not found)") << stuff.GetEntityName());
    return;
  }
  const bool known = variant >= 0 && variant <= 2;
  if (Entity::ePreviewExtender::Render(prototype, target, PresetOf(variant), !known)) return;
  if (known) (void)Entity::ePreviewExtender::Render(prototype, target, "stuff", true);
}

void eViewManager::SaveDebugPictures(Render::eTarget& target, eSprite& icon, const Rect& source) {
  const tPoint2<int> size((source.right - source.left) / 2, (source.bottom - source.top) / 2);
  SaveSurface(target, "stuff_org");
  SaveSurface(icon, "stuff_filtered_1box");
  // The other filters go to a scratch picture: a debug switch must not
  // change what players see.
  tRef<eSprite> scratch(new eSprite(), kAdoptRef);
  scratch->CreateTexture(size, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
  const std::pair<uint32_t, const char*> copies[] = {{kFilterTriangle, "stuff_filtered_2triangle"},
                                                     {kFilterLinear, "stuff_filtered_3linear"},
                                                     {kFilterPoint, "stuff_filtered_4point"}};
  for (const auto& [filter, name] : copies) {
    CopyDown(target, source, *scratch, size, filter);
    SaveSurface(*scratch, name);
  }
}

eSprite* GetIcon(const eStuff* stuff, int32_t variant) { return eViewManager::Get().GetIcon(stuff, variant); }

}  // namespace Stuff
