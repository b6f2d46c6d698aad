// Bloom: when post-processing is on, the frame is drawn to the back buffer
// without the GUI, a reduced and blurred copy is blended back over it, and
// the dialog layer goes on top. Its chain and its two shaders are built by
// the render start-up and dropped by the shut-down.
#pragma once

namespace Render::Bloom {

// Builds the chain and loads "BloomVS" and "BloomPS" of "postprocess/bloom"
// while post-processing is on; nothing otherwise.
void Init();
// Deletes the chain and releases the shaders; safe when there are none.
void Shutdown();

}  // namespace Render::Bloom
