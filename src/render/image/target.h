// A render target: a sprite whose texture the renderer draws into, with an
// optional depth surface. The interface draws entity previews, item icons
// and drag pictures into targets and shows them as sprites; the water
// reflection draws the mirrored scene into one. Most targets are handed out
// by the render-target manager (target_manager.h), which places small ones
// side by side in one shared page; a target of the shared page shows and
// draws only its own rectangle of it (its frame rectangle).
//
// Targets live in the default pool: their owners release the device objects
// before a video mode change (ReleaseDeviceObjects) and make them again
// after (Recreate).
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace Render {

class eTarget : public eSprite {
 public:
  // Creation flags.
  static constexpr uint32_t CreateColour = 0x1;
  static constexpr uint32_t CreateDepth = 0x2;
  static constexpr uint32_t CreateStencilDepth = 0x4;  // D24S8 instead of the mode's depth format
  static constexpr uint32_t CreateSurface = 0x8;       // a render-target surface instead of a texture
  static constexpr uint32_t CreateFloat = 0x10;        // first try a one-level R32F texture
  static constexpr uint32_t CreateFiltered = 0x20;
  static constexpr uint32_t CreateBlended = 0x40;
  static constexpr uint32_t CreateFloatBlend = 0x30000;  // the R32F texture's blend code (GetBlendMode)

  eTarget() = default;
  ~eTarget() override;

  // The sprite's copy, then the creation flags and the same depth surface.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Gives the target its colour texture and depth surface by the flags.
  void Create(const tPoint2<int>& size, uint32_t flags);
  // Create with the frame rectangle's size and the stored flags (after a
  // device reset).
  void Recreate();
  // Lets the material and the depth surface go (before a device reset).
  void ReleaseDeviceObjects();
  // Binds the colour and depth surfaces and clears the frame rectangle: the
  // colour alone without a depth surface, colour and z with the mode's depth
  // format, colour, z and stencil with D24S8.
  void Clear(uint32_t colour, float z, uint32_t stencil);
  // Binds the target and prepares the device for a quad of pixels: the
  // viewport is the shown part of the frame rectangle, depth testing and
  // culling are off, and vertex shader constants 9 to 12 take a vertex at
  // (x, y) to the target pixel origin + point + (x, y).
  void BeginDraw(const tPoint2<int>& point);

  // Sets the shown rectangle; the cached quad is made again when it changed.
  void SetShown(const Rect& rect);
  // Sprite flags that every Create adds to the fresh material's (the
  // manager's targets draw with the half-pixel shift).
  void SetExtraSpriteFlags(uint32_t flags);

  uint32_t GetCreationFlags() const { return creationFlags_; }
  eSurface* GetDepth() const { return depth_.Get(); }
  void SetDepth(tRef<eSurface> depth) { depth_ = std::move(depth); }

 private:
  uint32_t creationFlags_ = 0;
  uint32_t extraSpriteFlags_ = 0;
  tRef<eSurface> depth_;
};

}  // namespace Render
