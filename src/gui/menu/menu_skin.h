// The skins the menus ask for ("main_menu_skin", "main_menu_skin_small"),
// selected for a scope. A key tree without the skin keeps the current one:
// the first scope of each missing name says so in a warning, later ones
// quietly. Never the fatal error an unknown skin is for GUI::SetSkin.
#pragma once

#include <optional>
#include <string>

#include "gui/skins.h"

namespace GUI {

inline constexpr const char* kMainMenuSkin = "main_menu_skin";
inline constexpr const char* kMainMenuSkinSmall = "main_menu_skin_small";

class eMenuSkinSelector {
 public:
  explicit eMenuSkinSelector(const std::string& name);
  eMenuSkinSelector(const eMenuSkinSelector&) = delete;
  eMenuSkinSelector& operator=(const eMenuSkinSelector&) = delete;

 private:
  std::optional<eSkinSelector> selector_;
};

}  // namespace GUI
