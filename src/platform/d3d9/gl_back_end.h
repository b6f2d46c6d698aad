// The OpenGL back end of the Direct3D layer, as the program chooses it: a
// Direct3D object whose devices draw with OpenGL 3.3 into the program's
// windows. What it needs of the program comes in one record, since the
// layer knows nothing of the window layer's choice or of the engine's log.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"

struct SDL_Window;

namespace D3D9::Gl {

struct eGlHost {
  // The OpenGL window behind a device window; when it gives none, the device
  // draws into a hidden window of its own (tests, headless runs).
  std::function<SDL_Window*(eWindowHandle window)> window;
  // The display's gamma ramp (red, green, blue tables of 256 entries) when
  // one is set; false for none. Present applies it.
  std::function<bool(std::array<uint16_t, 768>& ramp)> gammaRamp;
  // Runs a piece of SDL work under the window system's lock, which every
  // thread that pumps SDL's events holds too; empty: the work runs as it is.
  // The work may call `window`.
  std::function<void(const std::function<void()>& work)> sdl;
  // Where the back end's few notes go (stderr when empty).
  std::function<void(const std::string& line)> log;
  // Compares, at draw time, each sampler a pixel shader declares with the
  // kind of texture bound to its unit, and notes a mismatch once per program
  // and unit (a mismatch samples zero silently). Tests turn it on.
  bool checkSamplers = false;
};

// The Direct3D object of the OpenGL back end; null, and the reason in
// `error`, when no OpenGL 3.3 context can be made here.
tRef<eDirect3D9> MakeGlDirect3D(eGlHost host, std::string& error);

// Whether a Direct3D object is the OpenGL back end's, whose devices draw on
// the thread that made them only.
bool IsGlDirect3D(const eDirect3D9* direct3d);
bool IsGlDevice(const eDevice9* device);

}  // namespace D3D9::Gl
