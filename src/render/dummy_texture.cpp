/*
 * Owns the optional dummy texture between loading and deletion. GetDummyTexture lends a plain
 * pointer that must not be used after DeleteDummyTexture.
 */
#include "render/dummy_texture.h"

#include <memory>

#include "io/repository.h"
#include "io/resource_name.h"
#include "render/image/bitmap.h"
#include "render/material/material_texture.h"

namespace Render {
namespace {

std::unique_ptr<eMaterialTexture>& Dummy() {
  static std::unique_ptr<eMaterialTexture> dummy;
  return dummy;
}

}  // namespace

eMaterialTexture* GetDummyTexture() { return Dummy().get(); }

void LoadDummyTexture() {
  // A repeated call keeps the texture already loaded, and a missing image leaves the pointer null.
  if (Dummy() || !IO::Repository::ImageExists(eResourceName("/texture/common/dummy"))) return;
  auto dummy = std::make_unique<eMaterialTexture>();
  dummy->Load("/texture/common/dummy", eBitmap::KindMaterial, 0);
  Dummy() = std::move(dummy);
}

void DeleteDummyTexture() {
  if (std::unique_ptr<eMaterialTexture>& dummy = Dummy()) {
    dummy->Clear();
    dummy.reset();
  }
}

}  // namespace Render
