/*
 * Serves the network names and browser choices, and cleans the two names on validation. A name
 * goes through CleanName, then through the fallback to the current user's name, and is cut to
 * length last.
 */
#include "user/multiplayer_options.h"

#include <cstring>

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "user/profiles.h"

namespace User {
namespace {

constexpr size_t kNameLength = 16;
constexpr const char kKeptPunctuation[] = "`!@#$%^&*()[]{}_+|~\\\"':;?.=-";
static_assert(sizeof(kKeptPunctuation) - 1 == 28);

bool IsAsciiAlphaNumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool CleanName(std::string& text, bool* changed) {
  std::string result;
  result.reserve(text.size());
  // Starting as if after a blank drops leading blanks: "  a  b" becomes "a b". A run at the end
  // still leaves one blank.
  bool afterBlank = true;
  size_t alphaNumerics = 0;
  for (const char c : text) {
    // Unsigned, so that bytes above 127 are dropped and do not pass for control characters as
    // negative values.
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlphaNumeric(byte)) {
      result.push_back(c);
      afterBlank = false;
      ++alphaNumerics;
    } else if (byte != 0 && std::strchr(kKeptPunctuation, c)) {
      // strchr also finds the terminating zero, so the condition rules out a zero byte, which then
      // counts as a blank.
      result.push_back(c);
      afterBlank = false;
    } else if (byte <= 32) {
      if (!afterBlank) result.push_back(' ');
      afterBlank = true;
    }
  }
  if (result != text) {
    text = std::move(result);
    if (changed) *changed = true;
  }
  return text.size() >= 2 && alphaNumerics > 0;
}

void eMultiplayer::DDA_Handle() {
  DDA::Parameter<std::string>("userName", &userName);
  DDA::Parameter<std::string>("hostName", &hostName);
  DDA::eParamHints games;
  DDA::MakeBrowserHints(games, "gameip_browser");
  DDA::Parameter<std::string>("gameEnum", &gameEnum, &games);
  DDA::eParamHints zones;
  DDA::MakeBrowserHints(zones, "zoneip_browser");
  DDA::Parameter<std::string>("zoneEnum", &zoneEnum, &zones);
}

void eMultiplayer::Validate() {
  bool changed = false;
  if (!CleanName(userName, &changed)) userName = GetCurrentName();
  if (!CleanName(hostName, &changed)) hostName = GetCurrentName() + "Host";
  // Cut after the fallback, so derived names are trimmed too: a 14-character user name plus "Host"
  // makes 18 and loses two.
  if (userName.size() > kNameLength) userName.resize(kNameLength);
  if (hostName.size() > kNameLength) hostName.resize(kNameLength);
}

}  // namespace User
