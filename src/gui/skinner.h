// The look parameters a dialog reads by index when it paints: a colour or
// integer value and a text (a text style or a picture name). Every dialog is
// a skinner (it can answer for others), and asks the skinner it was given,
// by default the class-default skinner of its class. What a skin holds and
// how classes register their keys comes with the skins; until then every
// parameter reads {0, ""} unless a class answers with a skinner of its own.
#pragma once

#include <cstdint>
#include <string>

class eDialog;

namespace GUI {

struct eSkinParameter {
  int32_t value = 0;  // an integer, or an ARGB colour
  std::string text;   // a text style or a resource name
};

class eSkinner {
 public:
  eSkinner() = default;
  virtual ~eSkinner() = default;
  eSkinner(const eSkinner&) = default;
  eSkinner& operator=(const eSkinner&) = default;

  // The parameter of that index for the asking dialog. The base answers one
  // shared {0, ""} for every index.
  virtual const eSkinParameter* GetParameter(const eDialog* dialog, int32_t index);

  int32_t GetSkinIndex() const { return skinIndex_; }

 private:
  int32_t skinIndex_ = 0;
};

}  // namespace GUI
