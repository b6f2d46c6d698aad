// The texture holder of a material's slot: the surface the slot draws with
// and an optional texture matrix. Bitmaps, their animation frames and the
// release and restore around a device reset come with the material files;
// until then a holder draws with the surface it was given, and Update (which
// will advance animated frames) does nothing, said once in the log.
#pragma once

#include <memory>

#include "core/referenced.h"
#include "math/mat44.h"
#include "platform/counted_ref.h"
#include "render/surface.h"

class eBitmap;

namespace Render {

class eMaterialTexture {
 public:
  eMaterialTexture() = default;
  eMaterialTexture(const eMaterialTexture&) = delete;
  eMaterialTexture& operator=(const eMaterialTexture&) = delete;

  // The current surface, or null.
  eSurface* GetSurface() const { return surface_.Get(); }
  // The bitmap the surface comes from: none until bitmaps are built.
  eBitmap* GetBitmap() const { return nullptr; }
  void SetSurface(tRef<eSurface> surface) { surface_ = std::move(surface); }
  // The texture matrix, or null (identity).
  const Mat44* GetMatrix() const { return matrix_.get(); }
  void SetMatrix(const Mat44& matrix);
  void ClearMatrix() { matrix_.reset(); }
  // Advances animated frames.
  void Update();
  // Lets go of the surface and the matrix.
  void Clear();
  // Takes the other holder's surface (one more reference) and matrix.
  void CopyFrom(const eMaterialTexture& other);

 private:
  tRef<eSurface> surface_;
  std::unique_ptr<Mat44> matrix_;
};

}  // namespace Render
