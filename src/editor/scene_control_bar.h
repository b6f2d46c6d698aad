// The mode sub-bars: eSceneControlBar<Mode> binds a sub-bar to the editing
// mode registered under its mode name and makes that mode current whenever
// the sub-bar is shown (it and all its parents visible). A mode nobody
// registered yet leaves the bar without mode; showing it then leaves no mode
// current.
//
// Main thread only.
#pragma once

#include <string>

#include "core/tag.h"
#include "editor/control/scene_control.h"
#include "gui/dialog.h"

template <class Mode>
class eSceneControlBar : public eDialog {
 public:
  explicit eSceneControlBar(const char* modeName) : modeName_(modeName) {}

  // The bound mode (null when the registered one is of another class), then
  // the dialog.
  void Create() override {
    eSceneControl* registered = eSceneControl::IsRegistered(modeName_) ? eSceneControl::Get(modeName_) : nullptr;
    mode = dynamic_cast<Mode*>(registered);
    eDialog::Create();
  }
  void OnVisibilityChanged() override {
    if (IsVisibleInChain()) eSceneControl::SetCurrent(eSceneControl::IsRegistered(modeName_) ? modeName_ : eTag());
    eDialog::OnVisibilityChanged();
  }

  const eTag& GetModeName() const { return modeName_; }

  Mode* mode = nullptr;

 private:
  eTag modeName_;
};
