// A profile's settings (settings.set): its display name, which keeps the
// case the lower-cased folder name lost, and the profile's last choices of
// a multiplayer game (the group "mp").
#pragma once

#include <string>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"
#include "user/options_server.h"

namespace User {

class eSettings : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "settings"; }
  void DDA_Handle() override;

  std::string name;
  std::string game;
  std::string map;
  eTag team;
  eTag army;
  eTag tunes;
  std::vector<eStringKey> rates;
};

}  // namespace User
