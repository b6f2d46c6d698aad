/*
 * Ties a mesh's skin bones to the bones of a skeleton by name, filling the table that UploadBones
 * reads at draw time. Binding to a pose also recomputes the bind matrices from where the bones
 * stand now.
 */
#include "math/mat34.h"
#include "view/mesh/multi_mesh.h"
#include "view/services.h"

void eMultiMesh::BindSkinBones(eBone* root) {
  if (!skinBones) return;
  const std::vector<eSkinBone>& bones = skinBones->bones;
  boundBones = std::make_unique<std::vector<eBone*>>(bones.size(), nullptr);
  for (size_t k = bones.size(); k-- > 0;) (*boundBones)[k] = View::BoneCalls().findBone(root, bones[k].name);
}

void eMultiMesh::BindSkinBonesToPose(eBone* model, eBone* root) {
  if (!skinBones) return;
  std::vector<eSkinBone>& bones = skinBones->bones;
  boundBones = std::make_unique<std::vector<eBone*>>(bones.size(), nullptr);
  for (size_t k = bones.size(); k-- > 0;) {
    eBone* bone = View::BoneCalls().findBone(root, bones[k].name);
    (*boundBones)[k] = bone;
    // A name that is not found stays null and keeps its old bind matrix.
    if (!bone) continue;
    // The bind matrix takes a vertex from the model's frame into the bone's.
    const Mat34 boneWorld = View::BoneCalls().getWorldMatrix(bone);
    const Mat34 modelWorld = View::BoneCalls().getWorldMatrix(model);
    Mat34 inverse;
    if (!InvertMat34(inverse, boneWorld)) inverse = Mat34::Identity;
    // As long as the bone stays put, bind times bone world gives the model's world matrix, so the
    // mesh keeps its shape.
    MultiplyMat34(bones[k].bind, modelWorld, inverse);
  }
}

void eMultiMesh::SetTextureOffset(bool on, float u, float v) {
  if (on) {
    meshFlags |= FlagTextureOffset;
  } else {
    meshFlags &= ~FlagTextureOffset;
  }
  textureOffset[0] = u;
  textureOffset[1] = v;
}
