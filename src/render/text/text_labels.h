// Text surfaces and labels. Rich text is costly to draw glyph by glyph, so
// text shown for many frames is drawn once into a slot of a shared 512 x 512
// texture page and then shown as a sprite that views only that slot. Two
// pools of pages exist: "text_buffer" for labels in the world (names over
// units, debug texts, counters) and "dialog_buffer" for GUI dialogs that
// cache their drawing.
//
// A label is addressed by (owner, id), keeps its text, is drawn again only
// when its text changes, is shown each frame at a projected world position,
// and is released at the end of the first frame in which it was not shown.
// Callers do, every frame: SelectTextLabel, SetTextLabelText (cheap when
// unchanged), then DrawTextLabel or DrawTextLabelAt.
//
// This area also starts and stops the text system: the fonts and the
// scratch layers of the glyph effects. Everything here belongs to the
// thread that builds the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/rect.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eSprite;

namespace Render {

class eContext;

// Alignment flags: low 4 bits 1 centre, 2 to the left of the point;
// bits 4-7 1 centre, 2 above the point.
constexpr uint32_t LabelCentreX = 0x01;
constexpr uint32_t LabelLeftOfPoint = 0x02;
constexpr uint32_t LabelCentreY = 0x10;
constexpr uint32_t LabelAbovePoint = 0x20;

// The fonts, then the scratch layers.
void InitText();
// Every label, dialog buffer and page, the fonts and the scratch layers.
void ShutdownText();

// Makes the label of the key current, creating it; true when it has no
// slot (its text was never set, or set empty).
bool SelectTextLabel(const void* owner, int32_t id);
// The text is laid out in the base style (a style text as eRichText takes
// it; null the default), to which its closing tags return. A label is drawn
// again when its text or its base style changes.
void SetTextLabelText(const std::string& text, const char* baseStyle = nullptr);
// Shows the current label at a world position in the context's layer.
void DrawTextLabel(eContext& context, const Vec3& position, int32_t layer, uint32_t flags);
// Shows the current label at a screen position through a GUI drawing
// context, which the GUI hands in as the function that draws a sprite at a
// point.
using eSpriteAtPoint = std::function<void(eSprite& sprite, const tPoint2<int>& point)>;
void DrawTextLabelAt(const eSpriteAtPoint& drawingContext, const tPoint2<int>& position, uint32_t flags);
// End of frame: releases the labels not drawn in it.
void CollectTextLabels();

// A new sprite that views a slot of the dialog's size in a "dialog_buffer"
// page; the caller owns it and draws the dialog into it.
tRef<eSprite> CreateDialogBuffer(const void* dialog, const Rect& rect, uint32_t spriteFlags);
void ReleaseDialogBuffer(const void* dialog);

// The pages of a pool ("text_buffer", "dialog_buffer"), for tests and the
// console command that saves them.
std::vector<eSprite*> GetTextPages(const char* pool);
// The number of live labels.
size_t GetTextLabelCount();

}  // namespace Render
