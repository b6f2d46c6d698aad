// Skins: the named sets of look parameters under the key "interfaceskin" of
// the key tree, one child node per skin ("default_skin", "main_menu_skin",
// ...). A skin is known at run time by its index, its position among those
// children. One skin is current; a dialog keeps the skin that was current
// when it was built (skinner.h), so changing the current skin changes only
// dialogs built afterwards. Code that builds a set of dialogs under another
// skin holds an eSkinSelector meanwhile.
//
// Skins are data: the program holds no skin values of its own. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

namespace GUI {

// The first skin whose node name equals the name exactly (case counts)
// becomes current; none (or no skins at all) is the fatal error "Can't apply
// desired skin".
void SetSkin(const std::string& name);
// Whether a skin of that name exists (so a control that prefers a skin can
// keep the current one without one).
bool HasSkin(const std::string& name);
// "default_skin": the data start-up's and every data reload's skin.
void SetDefaultSkin();
// The current skin's index; 0 until a skin is applied.
int32_t GetSkinIndex();
// "interfaceskin".
const char* GetSkinRootKey();
// The value of the key below the current skin's node; "" when missing.
std::string GetSkinString(const std::string& key);

// Makes the named skin current for as long as it lives, then puts the
// previous one back.
class eSkinSelector {
 public:
  explicit eSkinSelector(const std::string& name);
  ~eSkinSelector();
  eSkinSelector(const eSkinSelector&) = delete;
  eSkinSelector& operator=(const eSkinSelector&) = delete;

 private:
  int32_t saved_;
};

}  // namespace GUI
