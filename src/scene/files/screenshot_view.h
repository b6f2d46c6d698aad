// The screenshot view: while a saved game is being written (events 1037 to
// 1038, sent by the scene manager around the save) it keeps the save's
// screenshot picture as a sprite, which the scene's frame drawing shows over
// the whole viewport. The picture is the scene manager's screenshot path
// followed by ".jpg", which the manager writes before it sends 1037.
//
// One view exists from start-up to shut-down (eScreenShotView::Get); it
// lives on the main thread.
#pragma once

#include <string>

#include "core/eventable.h"
#include "platform/counted_ref.h"

class eSprite;

namespace Scene {

class eScreenShotView : public eEventable {
 public:
  static constexpr int kEventSaveBegins = 1037;
  static constexpr int kEventSaveEnds = 1038;

  // The installed scene manager's screenshot path (its save folder followed
  // by "screenshot", without extension). The managers set the source when
  // they are built in; without one no picture is loaded.
  using ePathSource = std::string (*)();
  static void SetPathSource(ePathSource source);

  // The program's view, made during start-up.
  static eScreenShotView& Get();

  // 1037: loads the picture (a second 1037 replaces it); 1038: releases it.
  void HandleEvent(eEvent& event) override;
  // The picture, or null outside a save.
  eSprite* GetSprite() const;

  eScreenShotView();
  ~eScreenShotView() override;
  eScreenShotView(const eScreenShotView&) = delete;
  eScreenShotView& operator=(const eScreenShotView&) = delete;

 private:
  tRef<eSprite> sprite_;
};

}  // namespace Scene
