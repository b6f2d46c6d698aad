// The ".anm" fixtures of the loader tests, each made by the writer: files
// that load (full and compact frames, mirrored bones, visibility, mesh
// data for ordinary and positions-only meshes) and files that are refused.
// The fuzz target's seeds are the same files, kept in tests/data/anm
// (binary_animation_tests.cpp checks that they match and rewrites them with
// KESTRAND_WRITE_FIXTURES=1).
#pragma once

#include <string>
#include <vector>

#include "bone/tests/anm_writer.h"
#include "math/rotation.h"

namespace BoneTests {

struct eAnmFixture {
  const char* name;
  std::string bytes;
};

inline std::vector<eAnmFixture> AnmFixtures() {
  std::vector<eAnmFixture> fixtures;
  {
    // Three bones over four frames in both forms, a mirrored hinge, the
    // placement bone, visibility switches and mesh runs (one with a box).
    Mat34 hinge;
    MakeAxisAngleRotation(hinge, Vec3(0, 0, 1), 0.5f);
    hinge.T = Vec3(1, 2, 3);
    Mat34 mirrored = hinge;
    mirrored.R2 = Opposite(mirrored.R2);
    const std::string runs = eMeshRuns()
                                 .Run(1, 2, 0x1)
                                 .Position(Vec3(1, 2, 3))
                                 .Position(Vec3(0, 0, 1))
                                 .Position(Vec3(4, 5, 6))
                                 .Position(Vec3(0, 0, 1))
                                 .F32(-1)
                                 .F32(-1)
                                 .F32(-1)
                                 .F32(1)
                                 .F32(1)
                                 .F32(1)
                                 .End()
                                 .Bytes();
    eAnmWriter w;
    w.Header(4, {"placement", "hinge", "door_lod1"});
    w.Full(0).Bone(0).Matrix(Mat34::Identity).Bone(1).Matrix(mirrored).Visible(1).Bone(2).Matrix(hinge).Mesh(runs);
    w.Compact(2, 2).Record(0, 0x3).Position(Vec3(4, 0, 0)).Rotation(Quat::FromAxisAngle(0.3f, Vec3(0, 0, 1), true));
    w.Record(2, 0x38).CompactMesh(runs);
    w.Full(3).Bone(1).Visible(0).Bone(0).Matrix(hinge);
    fixtures.push_back({"walk.anm", w.Bytes()});
  }
  {
    eAnmWriter w;
    w.Header(1, {"a"}).Compact(0, 1).Record(0, 0x10);
    fixtures.push_back({"one_frame.anm", w.Bytes()});
  }
  fixtures.push_back({"truncated_name.anm",
                      eAnmWriter().Tag("EANM").Int(0x30000).Tag("FRMS").Int(1).Tag("BMAP").Int(1).Int(9).Bytes()});
  fixtures.push_back({"mesh_past_end.anm", eAnmWriter().Header(1, {"a"}).Full(0).Bone(0).Tag("MESH").Int(64).Bytes()});
  fixtures.push_back({"late_bone.anm", eAnmWriter()
                                           .Header(2, {"a", "b"})
                                           .Full(0)
                                           .Bone(0)
                                           .Matrix(Mat34::Identity)
                                           .Full(1)
                                           .Bone(1)
                                           .Matrix(Mat34::Identity)
                                           .Bytes()});
  return fixtures;
}

}  // namespace BoneTests
