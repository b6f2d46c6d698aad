// The option set of a profile (options.set): the video, sound, game and
// multiplayer groups and the list of selected mods. Everything that reads
// an option reads it from here by path ("video/gamma", "sound/rate",
// "game/camera_scroll_speed", "mods"). The option set passes its "active"
// byte on to its groups and validates them in order.
#pragma once

#include <vector>

#include "core/tags.h"
#include "user/game_options.h"
#include "user/multiplayer_options.h"
#include "user/options_server.h"
#include "user/sound_options.h"
#include "user/video_options.h"

namespace User {

class eOptions : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "options"; }
  void DDA_Handle() override;
  // Each group whose "active" differs takes the set's.
  void OnActivate() override;
  // Video, sound, game, multiplayer.
  void Validate() override;

  eVideo video;
  eSound sound;
  eGame game;
  eMultiplayer multiplayer;
  // The selected mods as the mod code writes them ("name:N"), in its order;
  // the option set neither reads nor rewrites the entries.
  std::vector<eStringKey> mods;
};

}  // namespace User
