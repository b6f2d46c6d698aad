// The window extender ("window"): which windows of a building are intact. A
// window is a bone whose name begins with "window"; its broken look is the
// bone of the same name followed by "_x", and its glass the hit volume named
// as the window. The extender keeps nothing of its own: a window is intact
// while its bone is visible, and each window is one switch property of the
// entity, written only while the window is broken:
//
//   {Extender "window" {window01 0}}
//
// A broken window shows its "_x" bone and its volume takes no hits or
// contacts; mending it gives the volume back the flags of the description's.
// Buildings whose props hold "windowed" and whose model has a window bone get
// the extender without asking.
#pragma once

#include "entity/extenders/extender.h"

namespace Entity {

class eWindowExtender : public eExtender {
 public:
  eWindowExtender();

  const char* GetServerName() const override { return "window extender"; }
  // Declares each window and brings its bones and volume in line with it.
  void DDA_Handle() override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
};

}  // namespace Entity
