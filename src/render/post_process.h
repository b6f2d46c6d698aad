// The post-processing chain: the toolkit of full-screen effects. A chain
// holds one or two reduced-size render-target textures used in turn (each
// pass reads `source`, writes `destination`, and then the two swap, so the
// newest result is always `source`), and a screen quad. Its passes: a
// separable seven-tap blur, a luminance threshold, an additive "screen"
// composite, an alpha blend through given shaders and generic passes.
// Bloom (bloom.h) and the fog-of-war overlay own chains and drive them.
//
// The blur and luminance shaders are shared by every chain: the render
// start-up loads them, when the device has pixel shaders, ("postprocess/blur/7Samples" with pixel shaders 2.0,
// else "postprocess/blur/4Samples", and "postprocess/luminance") and the
// shut-down releases them. With fewer than seven samplers a blur direction
// takes two passes, the second added onto the first.
//
// Chains are default-pool objects: their owners make them with the device's
// other default-pool resources and delete them before a mode change. A
// chain whose targets could not be made says so (IsReady); its owner then
// draws without it. Every pass draws through the render device's state
// cache, so repeated settings cost nothing, and inside the device scene
// that its owner has begun.
#pragma once

#include <cstdint>

#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"
#include "render/surface.h"

namespace Render::PostProcess {

// The shared shaders and the taps per blur pass (7 with pixel shaders 2.0
// or above, else 4).
void Init();
// Releases the shaders it holds; safe when there are none.
void Shutdown();
int GetTapsPerPass();
// Whether the blur and luminance shaders are there to draw with.
bool HasShaders();
// Whether the effect's file (under "/shader/", with ".fx") exists; a
// warning names a missing one. Post-processing goes without it rather than
// stopping the program.
bool HasEffectFile(const char* effect);

// A render-target texture of the screen's size / divisor (integer
// division), one level, default pool; null when it cannot be made.
tRef<eSurface> CreateTargetTexture(int divisor, D3D9::eFormat format);
// A render-target surface of that size with the screen's multisample type.
tRef<eSurface> CreateTargetSurface(int divisor, D3D9::eFormat format);

}  // namespace Render::PostProcess

namespace Render {

class ePostProcessChain {
 public:
  // The blur kernel: offsets in half texels of the reduced target, weights
  // before the scale that makes the seven sum to one; tap 7 pads the second
  // group of the four-sampler form.
  static constexpr int kTaps = 8;
  static constexpr float kOffsets[kTaps] = {-6, -4, -2, 0, 2, 4, 6, 0};
  static constexpr float kWeights[kTaps] = {0.227f, 0.275f, 0.414f, 0.525f, 0.414f, 0.275f, 0.227f, 0.0f};
  static constexpr float kWeightScale = 0.42427f;
  static constexpr uint32_t kQuadFVF = 0x202;  // XYZ and two texture coordinate sets
  static constexpr uint32_t kQuadStride = 28;

  // `source` when count >= 1, `destination` when count >= 2, then the quad.
  ePostProcessChain(int divisor, D3D9::eFormat format, int count);
  ~ePostProcessChain();
  ePostProcessChain(const ePostProcessChain&) = delete;
  ePostProcessChain& operator=(const ePostProcessChain&) = delete;

  // Whether every target asked for was made.
  bool IsReady() const { return ready_; }

  eSurface* GetSource() const { return source_.Get(); }
  eSurface* GetDestination() const { return destination_.Get(); }
  void Swap();
  const float* GetHalfTexel() const { return halfTexel_; }

  // The whole of `source` stretched onto the surface, linearly filtered
  // where the device can.
  void CopyTo(eSurface* surface);
  // The other way: the whole surface (the back buffer) stretched into
  // `source`, the first step of every effect.
  void CopyFrom(eSurface* surface);
  // The horizontal, then the vertical blur pass.
  void Blur();
  void BlurPass(bool horizontal);
  // Keeps what is brighter than the threshold (0 to 255), less it.
  void Luminance(uint8_t threshold);
  // Adds `source` to the bound target by the screen operation, scaled by
  // the amount (0 to 0.5; 0.5 adds it at twice its value).
  void ScreenBlend(float amount);
  // `source` over the bound target with the fixed pipeline and the
  // caller's blend factors.
  void DrawSource();
  // `source` alpha-blended over the bound target through the shaders, with
  // pixel shader constant c1 = (0, 0, 0, alpha).
  void DrawBlended(D3D9::eVertexShader9* vertexShader, D3D9::ePixelShader9* pixelShader, float alpha);
  // A full-screen pass with the shaders and the caller's blend state;
  // `source` on stage 0 when withSource; without a vertex shader the quad
  // goes through identity transforms.
  void DrawPass(D3D9::eVertexShader9* vertexShader, D3D9::ePixelShader9* pixelShader, bool withSource);
  // The quad with the fixed pipeline, no texture, identity transforms.
  void DrawUntextured();
  // The quad (at depth 0.999) with the fixed pipeline and identity
  // transforms, every other state the caller's: depth-tested against the
  // scene it marks where geometry lies and where the background shows.
  void DrawPlainQuad();

 private:
  void CreateQuad(int divisor);
  // The states every textured pass shares; `textureSet` is what stage 0 reads.
  void SetCommonStates(uint32_t textureSet);
  void SetIdentityTransforms();
  void Stretch(eSurface* from, eSurface* to);
  void SetClampedSampler(uint32_t sampler, bool linear);
  void DrawQuad();

  tRef<eSurface> source_;
  tRef<eSurface> destination_;
  tRef<D3D9::eVertexBuffer9> quad_;
  float halfTexel_[2] = {0.0f, 0.0f};
  bool ready_ = true;
};

}  // namespace Render
