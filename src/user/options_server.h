// The base of every profile group (the option set and its four option
// groups, the key bindings, the settings, the game progress): a reflected
// server with an "active" byte. While a group is active a set request
// applies its option at once where the option allows it (the renderer, the
// sound volumes, the pending flags); loading a profile clears the byte
// before it reads the file and sets it afterwards, so loading never applies
// anything.
#pragma once

#include <cstdint>

#include "dda/server.h"

namespace User {

class eOptionsServer : public DDA::eServer {
 public:
  bool IsActive() const { return active_ != 0; }
  // Stores the byte and, when it changed, calls OnActivate.
  void SetActive(bool active);

  // Called whenever "active" has changed; nothing in the base.
  virtual void OnActivate() {}
  // Puts every value back into its range or list; nothing in the base.
  virtual void Validate() {}

 protected:
  uint8_t active_ = 0;
};

}  // namespace User
