// The poly mesh: the multi-mesh a poly view loads from an "EPLY" file. It
// reads the vertex and index chunks and, at draw time, binds what the vertex
// programs of skinned, swaying and texture-scrolled meshes read:
//
//   registers 7, 8    the texture coordinate transform (texture offset on)
//   registers 13 on   bone matrices, three registers each, the world matrix
//                     first (skinned sub-meshes); at most 25 matrices
//   register 16       the wind sway vector (wind on, not skinned)
//
// Each matrix goes up as three rows (R0[i], R1[i], R2[i], T[i]): the
// transposed 3 x 4 form. The transit mesh is a poly mesh of its own class,
// which the decal views build.
#pragma once

#include <cstdint>

#include "view/mesh/multi_mesh.h"

class ePolyMesh : public eMultiMesh {
 public:
  // First vertex register of the bone matrices, of the wind vector and of
  // the texture transform.
  static constexpr uint32_t BoneRegister = 13;
  static constexpr uint32_t WindRegister = 16;
  static constexpr uint32_t TextureRegister = 7;

  explicit ePolyMesh(bool dynamic = false);

  // "LBEG", "VERT", "INDX" and "LEND"; anything else goes to the multi-mesh.
  bool ReadChunk(IO::eStream& stream, uint32_t tag) override;
  // A blank poly mesh with this one's dynamic-buffer choice.
  tRef<eResource> New() const override;
  // Buffers and constants for one queued sub-mesh, then its draw.
  void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;
  // A poly mesh is never written back.
  void WriteBody(IO::eStream&) const override {}

 private:
  void ReadVertices(IO::eStream& stream);
  void ReadIndices(IO::eStream& stream);
  // Opens the normal gaps, doubles the colours and fills default normals.
  void FinishVertices();
  void UploadBones(const Render::ePrimitive& primitive, const eSMInfo& info);

  bool doubleColours_ = true;
  bool verticesRead_ = false;
};

class eTransitMesh : public ePolyMesh {
 public:
  using ePolyMesh::ePolyMesh;
  tRef<eResource> New() const override;
};
