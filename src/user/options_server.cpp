/*
 * Stores the new state before calling OnActivate, so an override reads it through IsActive.
 */
#include "user/options_server.h"

namespace User {

void eOptionsServer::SetActive(bool active) {
  const uint8_t value = active ? 1 : 0;
  if (active_ == value) return;
  active_ = value;
  OnActivate();
}

}  // namespace User
