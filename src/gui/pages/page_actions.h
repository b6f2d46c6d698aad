// The actions of the page scripts, registered in the page core:
//
//   {page_back}                        back to the previous page, closing this one
//   {button_arrange}                   children stacked upward from the bottom-right corner
//   {dialog name actions...}           a dialog of the registered class of that name
//   {button name actions...}           a menu-skinned text button: its click is command 6
//   {picture name picture actions...}  a picture
//   {scroller name actions...}         a text scroller: its end is command 7
//   {size w h}, {location x y}         integers
//   {size_percent p q}                 floats, percent of the parent's size
//   {location_percent p q}             floats, percent of the parent's size
//   {align begin|center|end begin|center|end}
//   {text key}                         the localised text of the key
//   {navigation enter name}, {navigation exit}
//
// Every action works on the current dialog of the running page context. A
// creating action replaces a child of the same name, creates the new one on
// the current dialog and runs its block with the new dialog current, so
// creating blocks nest and size, location, align and text inside one act on
// what it made. A button or scroller notifies the dialog it was made on: the
// page's button and end events fire only for those made on the page itself.
//
// A size or location argument that is no value, an align or navigation word
// other than those above, and a "dialog" whose constant class name is not
// registered are refused while the file loads ("unexpected token"). A class
// name computed while the script runs that gives no dialog is warned about
// ("Unknown dialog class '%1%'") and the rest of its block is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/action.h"
#include "script/evaluator.h"

class eDialog;

namespace Script {

class ePageBack : public eAction {
 public:
  void Run() override;
};

class eButtonArrange : public eAction {
 public:
  void Run() override;
};

// The base of the creating actions; its own kind is "dialog".
class eDialogCreate : public eActionComplex {
 public:
  // The name value, the kind's own arguments, then the sub-action blocks.
  void Load(eSDLReader& reader) override;
  void Run() override;

 protected:
  // Reads what follows the name; nothing here.
  virtual void LoadArguments(eSDLReader& reader);
  // The new child of the parent, or null.
  virtual eDialog* CreateChild(eDialog& parent, const std::string& name);
  // The class name the creation asks for when it gives no dialog.
  virtual std::string ClassOf(const std::string& name) const { return name; }
  // Whether the name is a registered class, checked when it is a constant.
  virtual bool NamesClass() const { return true; }

  std::unique_ptr<eEvaluator> name_;
};

class eButtonCreate : public eDialogCreate {
 protected:
  bool NamesClass() const override { return false; }
  eDialog* CreateChild(eDialog& parent, const std::string& name) override;
};

class ePictureCreate : public eDialogCreate {
 protected:
  bool NamesClass() const override { return false; }
  void LoadArguments(eSDLReader& reader) override;
  eDialog* CreateChild(eDialog& parent, const std::string& name) override;

 private:
  std::unique_ptr<eEvaluator> picture_;
};

class eScrollerCreate : public eDialogCreate {
 protected:
  bool NamesClass() const override { return false; }
  eDialog* CreateChild(eDialog& parent, const std::string& name) override;
  std::string ClassOf(const std::string&) const override { return "text_scroller"; }
};

// Two values: the base of size, size_percent, location and location_percent.
class ePairAction : public eAction {
 public:
  void Load(eSDLReader& reader) override;

 protected:
  std::unique_ptr<eEvaluator> first_;
  std::unique_ptr<eEvaluator> second_;
};

class eSize : public ePairAction {
 public:
  void Run() override;
};

class eSizePercent : public ePairAction {
 public:
  void Run() override;
};

class eLocation : public ePairAction {
 public:
  void Run() override;
};

class eLocationPercent : public ePairAction {
 public:
  void Run() override;
};

class eAlign : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  int32_t x_ = 0;
  int32_t y_ = 0;
};

class eText : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  std::unique_ptr<eEvaluator> key_;
};

class eNavigation : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  bool enter_ = false;
  std::unique_ptr<eEvaluator> name_;
};

}  // namespace Script
