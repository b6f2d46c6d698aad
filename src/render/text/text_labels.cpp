#include "render/text/text_labels.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "core/console.h"
#include "core/core_services.h"
#include "core/format.h"
#include "core/rect_packer.h"
#include "core/service.h"
#include "io/resource_name.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "startup/services.h"

namespace Render {
namespace {

constexpr int kPageSize = 512;
constexpr uint32_t kPageFlags = 0x130040;  // blended, full alpha, half-pixel shift

struct eTextPage {
  bool dirty = false;
  tRef<eSprite> sprite;
  eRectPacker free{0};
  int32_t slots = 0;  // handed out and not given back

  bool Place(Rect& rect) {
    if (!free.Place(rect)) return false;
    ++slots;
    return true;
  }
  // A slot given back joins the free list. The allocator never merges free
  // rectangles, so a page whose last slot goes starts whole again rather
  // than keep the fragments of every text it held.
  void GiveBack(const Rect& slot) {
    if (--slots <= 0) {
      slots = 0;
      free.SetFreeList({sprite->GetFrame().rect});
      return;
    }
    free.AddFree(slot);
    std::vector<Rect> list = free.FreeList();
    eRectPacker::PruneContained(list);
    free.SetFreeList(list);
  }
};

using ePool = std::vector<std::unique_ptr<eTextPage>>;

struct eTextLabel {
  std::string text;
  std::string style;   // the base style the text was laid out in
  uint64_t fonts = 0;  // the font list it was drawn with
  eRichText layout;
  Rect slot;
  eTextPage* page = nullptr;
  int32_t frameStamp = -1;
};

struct eTextState {
  ePool labelPages;
  ePool dialogPages;
  std::map<std::pair<const void*, int32_t>, std::unique_ptr<eTextLabel>> labels;
  std::map<const void*, eTextLabel> dialogs;
  eTextLabel* current = nullptr;
  int32_t frame = 0;
};

eTextState& State() {
  static eTextState state;
  return state;
}

std::unique_ptr<eTextPage> MakePage() {
  auto page = std::make_unique<eTextPage>();
  page->sprite = tRef<eSprite>(new eSprite(), kAdoptRef);
  page->sprite->CreateTexture({kPageSize, kPageSize}, eSprite::KindInterface, kPageFlags);
  page->sprite->GetMaterial()->flags &= ~eMaterial::FlagFiltered;  // point sampling
  page->free.AddFree(page->sprite->GetFrame().rect);
  return page;
}

// Places a rectangle of the size in the pool, opening a page when none has
// room; the page, with the rectangle moved to its place.
eTextPage* FindTextPage(Rect& rect, ePool& pool) {
  for (const std::unique_ptr<eTextPage>& page : pool) {
    if (page->Place(rect)) return page.get();
  }
  pool.push_back(MakePage());
  eTextPage* page = pool.back().get();
  // Sizes are held to the page's, so an empty page always has room.
  if (!page->Place(rect)) rect = Rect(0, 0, 0, 0);
  return page;
}

// Pages that hold no slot go, except the first: the pool shrinks back once
// a burst of texts has passed. Nothing points at a page without slots.
void DropEmptyPages(ePool& pool) {
  if (pool.size() < 2) return;
  pool.erase(std::remove_if(pool.begin() + 1, pool.end(),
                            [](const std::unique_ptr<eTextPage>& page) { return page->slots == 0; }),
             pool.end());
}

void ReleaseSlot(eTextLabel& label) {
  if (!label.page) return;
  label.page->GiveBack(label.slot);
  label.page = nullptr;
  label.slot = Rect();
}

// Points the page sprite at the label's slot.
void ShowSlot(eTextLabel& label) {
  eSprite& sprite = *label.page->sprite;
  if (!(sprite.GetVisible() == label.slot)) sprite.SetVisible(label.slot);
  if (!(sprite.GetFrame().origin == tPoint2<int32_t>(label.slot.left, label.slot.top))) {
    sprite.SetOrigin({label.slot.left, label.slot.top});
  }
  sprite.Invalidate();
}

tPoint2<int> Aligned(const eTextLabel& label, int x, int y, uint32_t flags) {
  const int width = label.slot.right - label.slot.left;
  const int height = label.slot.bottom - label.slot.top;
  if ((flags & 0xF) == 1) x -= width / 2;
  if ((flags & 0xF) == 2) x -= width;
  if (((flags >> 4) & 0xF) == 1) y -= height / 2;
  if (((flags >> 4) & 0xF) == 2) y -= height;
  return {x, y};
}

void StoreTextRenderSurfaces(ActiveTemplate::eParser&) {
  for (const char* pool : {"text_buffer", "dialog_buffer"}) {
    int index = 0;
    for (eSprite* page : GetTextPages(pool)) {
      const eResourceName name((eFormat("@screenshots/%1%%2%.bmp") << pool << index++).GetText());
      if (eSurface* surface = page->GetSurface()) (void)surface->Save(name, nullptr);
    }
  }
}

const Core::eCommandRegistrar g_storeCommand("r_storeTextRenderSurfaces", &StoreTextRenderSurfaces,
                                             "stores text render surfaces");
const Core::tBinding g_initText(Startup::Rendering().initText, &InitText);
const Core::tBinding g_shutdownText(Startup::Rendering().releaseText, &ShutdownText);
const Core::tBinding g_collectLabels(Core::RenderCalls().endFrame, &CollectTextLabels);

}  // namespace

void InitText() {
  LoadFonts();
  CreateTextLayers();
}

void ShutdownText() {
  eTextState& state = State();
  state.current = nullptr;
  state.labels.clear();
  state.labelPages.clear();
  state.dialogs.clear();
  state.dialogPages.clear();
  ReleaseFonts();
  ReleaseTextLayers();
}

bool SelectTextLabel(const void* owner, int32_t id) {
  std::unique_ptr<eTextLabel>& label = State().labels[{owner, id}];
  if (!label) label = std::make_unique<eTextLabel>();
  State().current = label.get();
  return label->page == nullptr;
}

void SetTextLabelText(const std::string& text, const char* baseStyle) {
  eTextLabel* label = State().current;
  const std::string_view style = baseStyle ? baseStyle : "";
  // A font list read again since draws the same text anew: the old glyphs
  // and size would stay on screen for as long as the text is shown.
  if (!label || (label->text == text && label->style == style && label->fonts == GetFontsGeneration())) return;
  label->fonts = GetFontsGeneration();
  label->text = text;
  label->style = style;
  ReleaseSlot(*label);
  if (text.empty()) return;
  label->layout.SetBaseStyle(baseStyle);
  eTextCommands& commands = label->layout.Layout(text);
  tPoint2<int> size;
  commands.Measure(size, false);
  // A text larger than a page is cut to the page.
  label->slot = Rect(0, 0, std::clamp(size.x, 1, kPageSize), std::clamp(size.y, 1, kPageSize));
  label->page = FindTextPage(label->slot, State().labelPages);
  eSprite& sprite = *label->page->sprite;
  if (!(sprite.GetVisible() == label->slot)) {
    sprite.SetVisible(label->slot);
    sprite.Invalidate();
  }
  sprite.GetSurface()->Fill(label->slot, 0x00000000);
  commands.Draw({&sprite, label->slot});
}

void DrawTextLabel(eContext& context, const Vec3& position, int32_t layer, uint32_t flags) {
  eTextLabel* label = State().current;
  State().current = nullptr;
  if (!label) return;
  label->frameStamp = State().frame;
  if (!label->page) return;
  Vec3 projected;
  ProjectPoint(projected, position, eCamera::Perspective().GetViewProjection());
  const eLayer* target = context.FindLayer(layer);
  if (target && target->GetCamera()) {
    ProjectPoint(projected, projected, target->GetCamera()->GetInverseViewProjection());
  }
  const tPoint2<int> at = Aligned(*label, static_cast<int>(projected.x), static_cast<int>(projected.y), flags);
  ShowSlot(*label);
  Mat34 matrix = Mat34::Identity;
  matrix.T = Vec3(static_cast<float>(at.x), static_cast<float>(at.y), projected.z);
  label->page->sprite->Draw(context, layer, matrix, nullptr);
}

void DrawTextLabelAt(const eSpriteAtPoint& drawingContext, const tPoint2<int>& position, uint32_t flags) {
  eTextLabel* label = State().current;
  State().current = nullptr;
  if (!label) return;
  label->frameStamp = State().frame;
  if (!label->page) return;
  const tPoint2<int> at = Aligned(*label, position.x, position.y, flags);
  ShowSlot(*label);
  if (drawingContext) drawingContext(*label->page->sprite, at);
}

void CollectTextLabels() {
  eTextState& state = State();
  for (auto it = state.labels.begin(); it != state.labels.end();) {
    eTextLabel& label = *it->second;
    if (label.frameStamp >= state.frame) {
      ++it;
      continue;
    }
    if (label.page) label.page->dirty = true;
    ReleaseSlot(label);
    if (state.current == &label) state.current = nullptr;
    it = state.labels.erase(it);
  }
  for (const std::unique_ptr<eTextPage>& page : state.labelPages) page->dirty = false;
  DropEmptyPages(state.labelPages);
  ++state.frame;
}

tRef<eSprite> CreateDialogBuffer(const void* dialog, const Rect& rect, uint32_t spriteFlags) {
  eTextLabel& record = State().dialogs[dialog];
  ReleaseSlot(record);
  record.slot =
      Rect(0, 0, std::clamp(rect.right - rect.left, 1, kPageSize), std::clamp(rect.bottom - rect.top, 1, kPageSize));
  record.page = FindTextPage(record.slot, State().dialogPages);
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->CreateMaterial(spriteFlags);
  eMaterial& material = *sprite->GetMaterial();
  material.texture.SetSurface(tRef<eSurface>(record.page->sprite->GetSurface()));
  material.SetBlend(GetBlendMode(spriteFlags & eSprite::BlendField));
  material.flags &= ~eMaterial::FlagFiltered;
  sprite->SetVisible(record.slot);
  sprite->SetFrameRect(record.slot);
  return sprite;
}

void ReleaseDialogBuffer(const void* dialog) {
  auto it = State().dialogs.find(dialog);
  if (it == State().dialogs.end()) return;
  ReleaseSlot(it->second);
  State().dialogs.erase(it);
  DropEmptyPages(State().dialogPages);
}

std::vector<eSprite*> GetTextPages(const char* pool) {
  const ePool& pages = std::string(pool) == "dialog_buffer" ? State().dialogPages : State().labelPages;
  std::vector<eSprite*> sprites;
  for (const std::unique_ptr<eTextPage>& page : pages) sprites.push_back(page->sprite.Get());
  return sprites;
}

size_t GetTextLabelCount() { return State().labels.size(); }

}  // namespace Render
