// Bloom: when post-processing is on, the frame is drawn to the back buffer
// without the GUI, a reduced and blurred copy is blended back over it, and
// the dialog layer goes on top, untouched by the effect. Its chain and its
// two shaders are built by the render start-up (or by the first bloom
// frame) and dropped by the shut-down before every mode change, so a new
// r_bloomScale takes effect at the next mode change.
//
// Two ways to blend: with r_bloomGlow off the blurred copy is laid over the
// frame through "BloomVS"/"BloomPS" of "postprocess/bloom" with the bloom
// amount as its alpha; with it on only what is brighter than a threshold is
// blurred and added by the screen operation. When the chain's targets cannot
// be made, frames are drawn without bloom (said once in the log) until the
// next mode change tries again.
#pragma once

namespace Render {
class eContext;
}

namespace Render::Bloom {

// Builds the chain and loads "BloomVS" and "BloomPS" of "postprocess/bloom"
// while post-processing is on; nothing otherwise.
void Init();
// Deletes the chain and releases the shaders; safe when there are none.
void Shutdown();
// Draws the main context's queued frame through bloom. The caller has bound
// the back buffer, begun the scene and cleared; the layers are cleared
// afterwards. Without a chain the frame is drawn plainly.
void DrawFrame(eContext& context);
// Whether a chain exists (after Init while post-processing is on).
bool HasChain();

}  // namespace Render::Bloom
