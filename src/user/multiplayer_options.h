// The multiplayer group of the option set ("multiplayer/..."): the
// player's and the host's names on the network and the last games and zones
// browsed; and the cleaning of a player name.
#pragma once

#include <string>

#include "user/options_server.h"

namespace User {

class eMultiplayer : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "multiplayer options"; }
  void DDA_Handle() override;
  // Names that clean to nothing usable become the current user's; both are
  // cut to 16 characters.
  void Validate() override;

  std::string userName;
  std::string hostName;
  std::string gameEnum;
  std::string zoneEnum;
};

// Cleans a player name in place: letters, digits (ASCII only, so that the
// result is the same on every machine) and 28 punctuation marks are kept;
// each run of blanks and control characters becomes one blank, leading ones
// vanish; everything else is dropped. `changed` is set when the text
// changed. True when the result has at least two characters and a letter
// or digit among them.
bool CleanName(std::string& text, bool* changed);

}  // namespace User
