// The Direct3D object of the OpenGL back end: the core (core_direct3d.h)
// over facts read off the driver once (one adapter: the first display as SDL
// reports it, with the renderer's name, its modes, the formats OpenGL offers
// for each use, the driver's limits in the capabilities), whose devices draw
// with an OpenGL GPU (gl_gpu.h) into the program's window or a hidden one of
// their own. The capabilities report vertex and pixel shaders 2.0: the
// program text of a shader is GLSL, which any model of that level runs.
#pragma once

#include <memory>
#include <string>

#include "platform/d3d9/back_end_facts.h"
#include "platform/d3d9/core_direct3d.h"
#include "platform/d3d9/gl_back_end.h"

namespace D3D9::Gl {

class eGlDirect3D final : public eCoreDirect3D {
 public:
  // Starts with one reference, the creator's.
  eGlDirect3D(std::unique_ptr<eBackEndFacts> facts, eGlHost host);

 protected:
  std::unique_ptr<eGpu> MakeGpu(eWindowHandle window, const ePresentParameters& parameters,
                                std::string& error) override;
  bool WindowSize(eWindowHandle window, uint32_t& width, uint32_t& height) override;
  void Note(const std::string& line) override;

 private:
  ~eGlDirect3D() override;

  std::unique_ptr<eBackEndFacts> facts_;
  eGlHost host_;
};

}  // namespace D3D9::Gl
