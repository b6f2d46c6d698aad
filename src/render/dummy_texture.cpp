#include "render/dummy_texture.h"

#include <memory>

#include "core/service.h"
#include "io/repository.h"
#include "io/resource_name.h"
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
  if (Dummy() || !IO::Repository::ImageExists(eResourceName("/texture/common/dummy"))) return;
  Core::NoteStandIn(
      "Render: material textures cannot load bitmaps yet: no dummy texture, r_modeSimple draws untextured");
}

void DeleteDummyTexture() {
  if (std::unique_ptr<eMaterialTexture>& dummy = Dummy()) {
    dummy->Clear();
    dummy.reset();
  }
}

}  // namespace Render
