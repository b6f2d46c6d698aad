// Drawing a laid-out rich text into a sprite's texture. Plain glyphs and
// the "shadow" and "disabled" effects go straight into the target. The
// outlined and glowing effects ("shadow_ex", "highlight") draw the text and
// its outline into two scratch layers of 1,024 x 64 pixels, 5 pixels in
// from their corner, and then blend both into the target pixel by pixel:
// the outline of one glyph must not cover its neighbour's face. The effect
// of the first character with an effect decides the drawing's mode.
#include <algorithm>

#include "render/render_device.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/surface_blit.h"
#include "render/text/rich_text.h"

namespace Render {
namespace {

// With the inset taken off, a layered text has at most 1,019 x 59 pixels of a layer, and LayerRect
// cuts what goes beyond.
constexpr int kLayerWidth = 1024;
constexpr int kLayerHeight = 64;
constexpr int kLayerInset = 5;
constexpr uint32_t kShadowColour = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kFarOff = eTextCommands::kFarOff;

// One set serves every layered drawing: BeginTextLayers writes the saved rectangle and
// EndTextLayers reads it back, so a second layered drawing must not start between the two.
struct eTextLayers {
  tRef<eSprite> text;
  tRef<eSprite> shadow;
  Rect saved;  // the target rectangle of the layered drawing
};

eTextLayers& Layers() {
  static eTextLayers layers;
  return layers;
}

int32_t Low16(uint32_t value) { return eTextCommands::Low(value); }
int32_t High16(uint32_t value) { return eTextCommands::High(value); }

// The pen that walks a command list.
struct eTextPen {
  // The position is absolute and replaced by each Pen command, while the offset in dx and dy
  // builds up until the line ends. The fonts are borrowed from the command list and must outlive
  // the walk.
  int32_t x = 0;
  int32_t y = 0;
  int32_t dx = 0;
  int32_t dy = 0;
  eFont* font = nullptr;
  eFont* shadowFont = nullptr;
  uint32_t colour = 0xFFFFFFFF;
  int32_t effect = EffectNone;
  uint8_t character = 0;

  void Apply(const eTextCommands::eCommand& command) {
    switch (command.kind) {
      case eTextCommands::Font:
        font = command.font;
        break;
      case eTextCommands::ShadowFont:
        shadowFont = command.font;
        break;
      case eTextCommands::Colour:
        colour = command.value;
        break;
      case eTextCommands::Effect:
        effect = static_cast<int32_t>(command.value);
        break;
      case eTextCommands::Char:
        character = static_cast<uint8_t>(command.value);
        break;
      case eTextCommands::Pen:
        x = Low16(command.value);
        y = High16(command.value);
        break;
      case eTextCommands::Offset:
        // Offsets add up along a line; far off the page is far enough.
        dx = std::clamp(dx + Low16(command.value), -kFarOff, kFarOff);
        dy = std::clamp(dy + High16(command.value), -kFarOff, kFarOff);
        break;
      case eTextCommands::LineEnd:
        dx = dy = 0;
        break;
    }
  }

  // A command list without a font command leaves the pointer null, and the glyph is then skipped.
  void Glyph(eFont* with, int ox, int oy, uint32_t argb, eSprite& target, const Rect& rect) const {
    if (with) with->DrawGlyph({x + dx + ox, y + dy + oy}, character, argb, target, rect);
  }

  void DrawGlyph(const eTextParams& params) const {
    eSprite& target = *params.target;
    switch (effect) {
      // The shadow goes first, so that the face covers it where the two overlap.
      case EffectShadow:
        Glyph(font, 1, 1, kShadowColour, target, params.rect);
        Glyph(font, 0, 0, colour, target, params.rect);
        break;
      case EffectDisabled: {
        // Each colour byte is doubled up to 255 for the light copy and halved for the dark one,
        // with alpha forced to full. 0xFF804020 gives light 0xFFFF8040 and dark 0xFF402010; the
        // dark face is drawn last, over the light one a pixel down and right.
        uint32_t light = 0xFF000000u;
        uint32_t dark = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t byte = (colour >> shift) & 0xFFu;
          light |= (byte >= 128 ? 255u : byte * 2) << shift;
          dark |= (byte / 2) << shift;
        }
        Glyph(font, 1, 1, light, target, params.rect);
        Glyph(font, 0, 0, dark, target, params.rect);
        break;
      }
      // Only the outline names its layer. The face goes to the given target, which BeginTextLayers
      // has already switched to the text layer, or which is still the real sprite when there are
      // no layers.
      case EffectShadowEx:
        if (Layers().shadow) Glyph(shadowFont, 0, 0, kShadowColour, *Layers().shadow, params.rect);
        Glyph(font, 0, 0, colour, target, params.rect);
        break;
      // Here the text's colour goes to the glow and the face itself is white.
      case EffectHighlight:
        if (Layers().shadow) Glyph(shadowFont, -1, -2, colour, *Layers().shadow, params.rect);
        Glyph(font, 0, 0, kWhite, target, params.rect);
        break;
      default:
        Glyph(font, 0, 0, colour, target, params.rect);
        break;
    }
  }
};

// Both layers are reused, so pixels left by the previous text would be blended into the next one
// if they were not wiped to transparent first.
void ClearTextLayers() {
  for (eSprite* layer : {Layers().text.Get(), Layers().shadow.Get()}) {
    if (!layer) continue;
    layer->Fill(0x00000000);
    layer->SetVisible(Rect(0, 0, kLayerWidth, kLayerHeight));
  }
}

// The layer area for a text of this size, from the inset corner and cut at the layer's edge. 200 x
// 20 with no extra gives (5, 5, 205, 25); a height of 80 ends at 64 instead of 85.
Rect LayerRect(int width, int height, int extra) {
  return Rect(kLayerInset, kLayerInset, std::min(kLayerInset + extra + width, kLayerWidth),
              std::min(kLayerInset + extra + height, kLayerHeight));
}

// Returns whether the layers took the drawing.
bool BeginTextLayers(eTextParams& params) {
  // On false the parameters are untouched and the caller goes on drawing into the real target. The
  // rectangle has to be saved before it is replaced, as it is the only record of where the layers
  // go back.
  eTextLayers& layers = Layers();
  if (!layers.text || !layers.shadow) return false;
  layers.saved = params.rect;
  const Rect visible = LayerRect(params.rect.right - params.rect.left, params.rect.bottom - params.rect.top, 0);
  ClearTextLayers();
  layers.text->SetVisible(visible);
  params.target = layers.text.Get();
  params.rect = visible;
  return true;
}

// Mixes by the source's alpha, with the factor being 1/255. Source 200 at alpha 128 over 100 gives
// 0.498 * 100 + 0.502 * 200, stored as 150. The alpha byte is mixed in the same way.
void BlendOver(const uint8_t* s, uint8_t* d) {
  const float f = static_cast<float>(s[3]) * 0.003921569f;
  for (int i = 0; i < 4; ++i) {
    d[i] = static_cast<uint8_t>(std::min(255.0f, (1.0f - f) * static_cast<float>(d[i]) + f * static_cast<float>(s[i])));
  }
}

// Adds light instead of covering: the source colour is added in full to the target's colour scaled
// by the target's own alpha. Over an opaque 100, a source of 60 gives 160 and one of 200 stops at
// 255. An all-zero source pixel leaves an opaque target as it was.
void BlendGlow(const uint8_t* s, uint8_t* d) {
  const float g = static_cast<float>(d[3]) * 0.003921569f;
  const float h = static_cast<float>(s[3]) * 0.003921569f;
  for (int i = 0; i < 3; ++i) {
    d[i] = static_cast<uint8_t>(std::min(255.0f, static_cast<float>(s[i]) + static_cast<float>(d[i]) * g));
  }
  d[3] = static_cast<uint8_t>(std::min(255.0f, static_cast<float>(s[3]) + static_cast<float>(d[3]) * (1.0f - h)));
}

// The source is held to the saved rectangle's size, so the blend cannot spill past the area the
// caller gave. The inset corner of the layer lands on that area's top left.
void CompositeLayer(eSprite& layer, const Rect& visible, eSprite& target, const Rect& saved, eBlitPixel blend) {
  const Rect source(visible.left, visible.top, std::min(visible.right, visible.left + (saved.right - saved.left)),
                    std::min(visible.bottom, visible.top + (saved.bottom - saved.top)));
  SurfaceBlit(layer, target, source, {saved.left, saved.top}, blend);
}

void EndTextLayers(eSprite& target, int32_t mode) {
  eTextLayers& layers = Layers();
  const Rect& saved = layers.saved;
  const int width = saved.right - saved.left;
  const int height = saved.bottom - saved.top;
  const Rect textRect = LayerRect(width, height, 0);
  const Rect shadowRect = LayerRect(width, height, kLayerInset);
  // The order follows the blend: a dark outline must lie under all the faces, while the glow is
  // added over faces already in the target.
  if (mode == EffectShadowEx) {
    CompositeLayer(*layers.shadow, shadowRect, target, saved, &BlendOver);
    CompositeLayer(*layers.text, textRect, target, saved, &BlendOver);
  } else {
    CompositeLayer(*layers.text, textRect, target, saved, &BlendOver);
    CompositeLayer(*layers.shadow, shadowRect, target, saved, &BlendGlow);
  }
}

}  // namespace

// Characters add no width themselves; it comes from the pen positions that follow them, so a list
// without its closing pen measures short.
void eTextCommands::Measure(tPoint2<int>& size, bool withoutOffsets) const {
  eTextExtent extent(withoutOffsets);
  for (const eCommand& command : commands) extent.Add(command);
  size = extent.Size();
}

// Offsets are relative to the rectangle and turn negative when the text is larger. In a width of
// 100, a centred text of 41 starts at 29 and one of 130 at -15, overhanging both sides.
void eTextCommands::GetAlignOffset(tPoint2<int>& offset, const eTextParams& params) const {
  offset = {0, 0};
  if (horizontalAlign == 0 && verticalAlign == 0) return;
  tPoint2<int> size;
  Measure(size, true);
  const int width = params.rect.right - params.rect.left;
  const int height = params.rect.bottom - params.rect.top;
  if (horizontalAlign == 1) offset.x = (width - size.x) / 2;
  if (horizontalAlign == 2) offset.x = width - size.x;
  if (verticalAlign == 1) offset.y = (height - size.y) / 2;
  if (verticalAlign == 2) offset.y = height - size.y;
}

void eTextCommands::Draw(const eTextParams& given) const {
  if (!given.target) return;
  // A copy, because BeginTextLayers redirects it; the given parameters still name the real target
  // for the final blend. The alignment is worked out before that, from the real rectangle.
  eTextParams params = given;
  eTextPen pen;
  tPoint2<int> align;
  GetAlignOffset(align, params);
  int32_t mode = EffectNone;
  bool layered = false;
  for (const eCommand& command : commands) {
    pen.Apply(command);
    // Each Pen command overwrites the position, so the alignment is added anew after every one and
    // does not accumulate.
    if (command.kind == Pen) {
      pen.x += align.x;
      pen.y += align.y;
    } else if (command.kind == Char) {
      // Decided once per drawing. Characters before the first effect are already in the real
      // target; once the layers take over, all later ones go through them, including those without
      // an effect.
      if (mode == EffectNone && pen.effect != EffectNone) {
        mode = pen.effect;
        if (mode == EffectShadowEx || mode == EffectHighlight) layered = BeginTextLayers(params);
      }
      pen.DrawGlyph(params);
    }
  }
  if (layered) EndTextLayers(*given.target, mode);
}

void CreateTextLayers() {
  // Without a device (a start without a screen) the layered effects draw
  // their faces straight into the target.
  if (!GetDevice()) return;
  eTextLayers& layers = Layers();
  for (tRef<eSprite>* layer : {&layers.text, &layers.shadow}) {
    *layer = tRef<eSprite>(new eSprite(), kAdoptRef);
    (*layer)->CreateTexture({kLayerWidth, kLayerHeight}, eSprite::KindInterface, eSprite::FlagAlpha);
  }
}

// The holder is a static that lasts until the program exits, so the textures are let go here.
// Texts can still be drawn afterwards, without the layers.
void ReleaseTextLayers() {
  Layers().text.Reset();
  Layers().shadow.Reset();
}

}  // namespace Render
