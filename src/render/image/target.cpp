/*
 * Creates, clears and draws into render targets, and draws a sprite's quad into one. Create builds
 * the colour surface and the optional depth surface and remembers its flags, so that Recreate can
 * repeat it after ReleaseDeviceObjects has dropped both. Clear and BeginDraw bind these surfaces
 * on the device and leave them bound. DrawToTarget relies on that: it calls BeginDraw for the
 * binding, viewport and projection, then adds its own states and submits four vertices.
 */
#include "render/image/target.h"

#include <algorithm>
#include <array>

#include "platform/d3d9/enumerations.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {

eTarget::~eTarget() { depth_.Reset(); }

eResource* eTarget::CopyFrom(const eResource& source, uint32_t flags) {
  eSprite::CopyFrom(source, flags);
  // A source that is a plain sprite leaves this target's flags and depth surface as they were.
  if (const auto* other = dynamic_cast<const eTarget*>(&source)) {
    creationFlags_ = other->creationFlags_;
    extraSpriteFlags_ = other->extraSpriteFlags_;
    depth_ = other->depth_;
  }
  return this;
}

void eTarget::Create(const tPoint2<int>& size, uint32_t flags) {
  creationFlags_ = flags;
  if (flags & CreateColour) {
    tRef<D3D9::eTexture9> floatTexture;
    if (flags & CreateFloat) {
      // The result is ignored because the outcome shows in floatTexture: if it stays empty, the
      // ordinary texture path below is taken.
      if (eDevice* device = GetDevice()) {
        (void)device->CreateTexture(static_cast<uint32_t>(GetPowerOfTwoSize(size.x)),
                                    static_cast<uint32_t>(GetPowerOfTwoSize(size.y)), 1, D3D9::USAGE_RENDERTARGET,
                                    D3D9::FMT_R32F, D3D9::POOL_DEFAULT, floatTexture, true);
      }
    }
    if (floatTexture) {
      CreateMaterial(0);
      tRef<eSurface> surface =
          eSurface::CreateFromTexture(tRef<D3D9::eBaseTexture9>(floatTexture.Get()), size, /*exactSize=*/false);
      material_->SetSurface(std::move(surface));
      material_->SetBlend(GetBlendMode(flags & CreateFloatBlend));
      ForceSpriteMode();
      // The new surface holds a single picture, so a frame index left from earlier use goes back
      // to 0.
      if (currentFrame_ != 0) {
        currentFrame_ = 0;
        Refresh();
      }
    } else {
      CreateTexture(size, (flags & CreateSurface) ? SURFACE_RENDER_TARGET : SURFACE_TARGET_TEXTURE, 0);
    }
  }
  // The old depth surface goes first, so a target created again without CreateDepth ends up with
  // none.
  depth_.Reset();
  if (flags & CreateDepth) {
    // The depth surface covers the whole colour surface, which a texture
    // rounds up to powers of two.
    const eSurface* colour = GetSurface();
    // A 100 x 60 target whose texture became 128 x 64 gets a 128 x 64 depth surface, since
    // Direct3D 9 needs depth at least as large as colour.
    const tPoint2<int> depthSize = colour ? colour->GetActualSize() : size;
    // Kind 2 is the one with stencil; Clear tests for the same value before it clears stencil.
    depth_ = tRef<eSurface>(new eSurface(depthSize, SURFACE_DEPTH, (flags & CreateStencilDepth) ? 2u : 1u), kAdoptRef);
  }
  flags_ |= extraSpriteFlags_;
  if (!material_) return;
  // The bit is cleared as well as set, so the flags of this call decide whatever the material held
  // before.
  material_->flags = (flags & CreateFiltered) ? (material_->flags | eMaterial::FlagFiltered)
                                              : (material_->flags & ~eMaterial::FlagFiltered);
  // Comes after the colour branch, so it replaces the blend mode chosen there for a float texture.
  if (flags & CreateBlended) material_->SetBlend(eMaterial::BlendBlend);
}

void eTarget::Recreate() {
  // The size is worked out into a temporary before Create runs, so Create may change the frame
  // that rect refers to.
  const Rect& rect = GetFrame().rect;
  Create({rect.right - rect.left, rect.bottom - rect.top}, creationFlags_);
}

void eTarget::ReleaseDeviceObjects() {
  material_.Reset();
  depth_.Reset();
  Invalidate();
}

void eTarget::Clear(uint32_t colour, float z, uint32_t stencil) {
  eDevice* device = GetDevice();
  eSurface* surface = GetSurface();
  if (!device || !surface) return;
  // The device clears whatever is bound, so binding must come first.
  device->SetRenderTargets(surface->GetSurface(), depth_ ? depth_->GetSurface() : nullptr);
  uint32_t what = D3D9::CLEAR_TARGET;
  if (depth_) {
    what |= D3D9::CLEAR_ZBUFFER;
    // Direct3D 9 fails the whole clear when stencil is asked for and the depth format has none.
    if ((depth_->GetFlags() & SURFACE_FORMAT_KIND_MASK) == 2) what |= D3D9::CLEAR_STENCIL;
  }
  const Rect& frame = GetFrame().rect;
  // Limits the clear to this target's frame; other targets on the same page keep their pictures.
  const D3D9::eRect rect{frame.left, frame.top, frame.right, frame.bottom};
  device->Clear(1, &rect, what, colour, z, stencil);
}

void eTarget::BeginDraw(const tPoint2<int>& point) {
  eDevice* device = GetDevice();
  eSurface* surface = GetSurface();
  if (!device || !surface) return;
  const Rect& frame = GetFrame().rect;
  const Rect& visible = GetVisible();
  // The drawable area is the overlap of frame and visible rectangle; without overlap, width and
  // height are clamped to 0 below.
  const Rect r(std::max(frame.left, visible.left), std::max(frame.top, visible.top),
               std::min(frame.right, visible.right), std::min(frame.bottom, visible.bottom));
  const int32_t w = std::max(0, r.right - r.left);
  const int32_t h = std::max(0, r.bottom - r.top);
  // Offsets from the viewport's corner rather than the surface's, because clip space spans the
  // viewport.
  const float x0 = static_cast<float>(GetFrame().origin.x + point.x - r.left);
  const float y0 = static_cast<float>(GetFrame().origin.y + point.y - r.top);

  device->SetRenderTargets(surface->GetSurface(), depth_ ? depth_->GetSurface() : nullptr);
  D3D9::eViewport viewport;
  viewport.x = static_cast<uint32_t>(std::max(0, r.left));
  viewport.y = static_cast<uint32_t>(std::max(0, r.top));
  viewport.width = static_cast<uint32_t>(w);
  viewport.height = static_cast<uint32_t>(h);
  device->SetViewport(viewport);
  device->SetRenderState(D3D9::RS_ZENABLE, 0);
  device->SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);

  // x' = 2 (x + x0) / w - 1, y' = 1 - 2 (y + y0) / h, z' = z + 0.5.
  const float fw = w > 0 ? static_cast<float>(w) : 1.0f;
  // An empty area divides by 1 instead of 0; the viewport keeps its real size of 0.
  const float fh = h > 0 ? static_cast<float>(h) : 1.0f;
  // With w = 64, r.left = 64, origin 0 and point.x = 64, x0 is 0: vertex x = 0 maps to -1 and x =
  // 64 to 1. The y row is negated because pixels count downwards and clip space upwards.
  const float rows[4][4] = {{2.0f / fw, 0.0f, 0.0f, 2.0f * x0 / fw - 1.0f},
                            {0.0f, -2.0f / fh, 0.0f, 1.0f - 2.0f * y0 / fh},
                            {0.0f, 0.0f, 1.0f, 0.5f},
                            {0.0f, 0.0f, 0.0f, 1.0f}};
  device->SetVertexShaderConstantF(9, rows[0], 4);
}

void eTarget::SetExtraSpriteFlags(uint32_t flags) {
  extraSpriteFlags_ = flags;
  // Also set at once, so a target that already exists need not be created again.
  flags_ |= flags;
  Invalidate();
}

void eTarget::SetShown(const Rect& rect) {
  // The comparison needs the old rectangle, so it must precede SetVisible.
  if (!(GetVisible() == rect)) Invalidate();
  SetVisible(rect);
}

}  // namespace Render

void eSprite::DrawToTarget(Render::eTarget& target, const tPoint2<int>& point) {
  Render::eDevice* device = Render::GetDevice();
  if (!device || !material_) return;
  UpdateFrame();
  Render::eSurface* texture = material_->texture.GetSurface();
  target.BeginDraw(point);

  // Vertices are already in the target's pixels: the world is the identity.
  const float identity[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  // Three rows fill constants 13 to 15, next to the projection that BeginDraw put in 9 to 12.
  device->SetVertexShaderConstantF(13, identity[0], 3);
  device->SetTexture(0, texture ? texture->GetTexture() : nullptr);
  device->SetRenderState(D3D9::RS_LIGHTING, 0);
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, 0xF);

  Render::ePrimitive primitive;
  primitive.flags &= ~Render::ePrimitive::UsesDeclaration;
  primitive.vertexFormat = VertexFormat;
  primitive.SetMaterial(material_.Get());
  primitive.shaderKey = material_->GetShaderKey(0);
  material_->PreparePrimitive(primitive);

  std::array<eSpriteVertex, 4> quad;
  GetVertices(quad.data(), nullptr);
  primitive.ApplyVertexFormat();
  primitive.ApplyVertexShader();
  device->BeginScene();
  material_->Begin(primitive.shaderKey);
  for (int pass = 0; pass < primitive.passes; ++pass) {
    material_->BeginPass(pass, primitive);
    // Four vertices form a strip of two triangles. The device takes them from memory during the
    // call, so the local array is enough.
    device->DrawPrimitiveUP(D3D9::PT_TRIANGLESTRIP, 2, quad.data(), sizeof(eSpriteVertex));
    material_->EndPass(pass, primitive);
  }
  // The material's states would otherwise leak into whatever draws next.
  material_->End(primitive.shaderKey);
  device->EndScene();
}
