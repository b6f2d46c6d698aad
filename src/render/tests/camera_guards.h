// Guards for the scene camera, which lives for the whole run: a test that
// moves or turns it holds one, so that no later test looks through the
// camera it left.
#pragma once

#include "render/camera.h"

namespace RenderTests {

// The perspective camera as it was when the guard was made, put back when
// it goes.
class eSavedPerspective {
 public:
  eSavedPerspective() { saved_.Assign(eCamera::Perspective()); }
  ~eSavedPerspective() { eCamera::Perspective().Assign(saved_); }
  eSavedPerspective(const eSavedPerspective&) = delete;
  eSavedPerspective& operator=(const eSavedPerspective&) = delete;

 private:
  eCamera saved_;
};

// The perspective camera as a run starts with it (a default camera) while
// the guard lives, for a test that picks or projects through it and sets
// only some of its values; what was there before is put back when it goes.
class eFreshPerspective : public eSavedPerspective {
 public:
  eFreshPerspective() { eCamera::Perspective().Assign(eCamera()); }
};

}  // namespace RenderTests
