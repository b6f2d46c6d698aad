// What the options pages still have to carry out after a change the
// options could not apply at once: a new video mode, new shaders, the
// scene's textures preloaded at another detail, the sound restarted. The
// option groups set the flags when a change is made while they are active;
// each is cleared by its consumer, which takes it (true once per change).
#pragma once

namespace User {

struct ePendingFlags {
  bool modeChange = false;
  bool shaderChange = false;
  bool detailChange = false;
  bool soundRestart = false;
};

// The program-wide flags.
ePendingFlags& PendingFlags();

// Each returns its flag and clears it.
bool TakeModeChange();
bool TakeShaderChange();
bool TakeDetailChange();
bool TakeSoundRestart();

}  // namespace User
