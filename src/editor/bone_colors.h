// The bone colours window: the colours of the colourable bones (flag 0x2000)
// of the entities the editor's tools act on, one group per entity that has
// any, in a "server_box_with_apply" window. OpenBoneColors is the editor
// page's entry.
//
// Main thread only.
#pragma once

#include <vector>

#include "dda/server.h"

class eBone;

namespace SceneEditor {

class eBoneColors : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "Bone Colors"; }
  // Per selected entity with colourable bones, a group named by its
  // identifying name: one colour per bone, stored (and the bone refreshed)
  // only when it changed.
  void DDA_Handle() override;

 private:
  std::vector<eBone*> bones_;
};

// The one bone-colours server, made on first use.
eBoneColors& BoneColors();

// Opens "server_box_with_apply" on the desktop showing BoneColors(); the
// window's missing "value" raises the reflection layer's error.
void OpenBoneColors();

}  // namespace SceneEditor
