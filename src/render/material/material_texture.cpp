#include "render/material/material_texture.h"

#include "core/service.h"

namespace Render {

void eMaterialTexture::SetMatrix(const Mat44& matrix) {
  if (matrix_) {
    *matrix_ = matrix;
  } else {
    matrix_ = std::make_unique<Mat44>(matrix);
  }
}

void eMaterialTexture::Update() {
  Core::NoteStandIn("Render: bitmaps are not built yet: material textures keep the surface they were given");
}

void eMaterialTexture::Clear() {
  surface_.Reset();
  matrix_.reset();
}

void eMaterialTexture::CopyFrom(const eMaterialTexture& other) {
  surface_ = other.surface_;
  if (other.matrix_) {
    SetMatrix(*other.matrix_);
  } else {
    matrix_.reset();
  }
}

}  // namespace Render
