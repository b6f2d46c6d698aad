// Skinners: where a dialog's look parameters come from. A parameter is a
// value (an integer, or an ARGB colour) and a text (a text style or a
// picture name), asked for by index. Every dialog is a skinner (it may answer
// for other dialogs: a parent lends its look to a child by becoming the
// child's skinner) and holds a pointer to the skinner it asks, by default
// the class-default skinner of its class.
//
// A class-default skinner (eStaticSkinner) holds, for every skin under the
// key "interfaceskin" of the key tree, the parameters its class registered:
// its loader registers each index with a key ("dialog/face_color") and a
// kind (colour, integer or text), and the skinner reads that key below every
// skin's node. It loads on its first lookup and again on the first lookup
// after the key tree was reloaded (event 999): a key that changed gives its
// new value, one that was removed keeps the old one. A lookup reads the
// table of the asking dialog's skin, the skin that was current when the
// dialog was built.
//
// Main thread only, like the rest of the GUI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"

class eDialog;

namespace GUI {

struct eSkinParameter {
  int32_t value = 0;  // an integer, or an ARGB colour
  std::string text;   // a text style or a resource name
};

// The one {0, ""} that every unsupported lookup answers.
const eSkinParameter& EmptySkinParameter();

class eSkinner {
 public:
  // Takes the current skin's index.
  eSkinner();
  virtual ~eSkinner() = default;
  eSkinner(const eSkinner&) = default;
  eSkinner& operator=(const eSkinner&) = default;

  // The parameter of that index for the asking dialog. The base answers the
  // shared {0, ""} for every index.
  virtual const eSkinParameter* GetParameter(const eDialog* dialog, int32_t index);

  int32_t GetSkinIndex() const { return skinIndex_; }

 private:
  int32_t skinIndex_;
};

class eStaticSkinner : public eSkinner, public eEventable {
 public:
  // Registers the parameters of one class (a derived class's loader calls
  // its base class's loader first).
  using Loader = void (*)(eStaticSkinner& skinner);
  // Parses the node's value into record `index` of skin `skin`.
  using Reader = void (*)(eStaticSkinner& skinner, int32_t skin, int32_t index, const std::string& value);

  explicit eStaticSkinner(Loader loader);
  ~eStaticSkinner() override;
  eStaticSkinner(const eStaticSkinner&) = delete;
  eStaticSkinner& operator=(const eStaticSkinner&) = delete;

  // Loads first when not loaded; the record of the dialog's skin, or the
  // shared {0, ""} for an index or skin beyond the tables.
  const eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;
  // Event 999 (the key tree was loaded): the next lookup loads again.
  void HandleEvent(eEvent& event) override;

  // What loaders call. A colour name, "0x" and hexadecimal digits or decimal
  // bytes; an integer, "0x" hexadecimal or decimal; a text copied as it is.
  void AddColor(int32_t index, const char* key);
  void AddInteger(int32_t index, const char* key);
  void AddTextStyle(int32_t index, const char* key);
  // For every skin: reserves the record, then reads the key below the
  // skin's node when it is there (a missing value counts as "").
  void AddParameter(Reader reader, int32_t index, const char* key);
  // Grows the tables to hold record `index` of skin `skin`; new records are
  // {0, ""}. Tables never shrink.
  void Reserve(int32_t skin, int32_t index);
  eSkinParameter& Record(int32_t skin, int32_t index) {
    return tables_[static_cast<size_t>(skin)][static_cast<size_t>(index)];
  }

  bool IsLoaded() const { return loaded_; }

 private:
  std::vector<std::vector<eSkinParameter>> tables_;
  Loader loader_;
  bool loaded_ = false;
};

}  // namespace GUI
