/*
 * Turns the verbs of a page script into work on dialogs. Loading stores evaluators and fixed
 * choices; each run evaluates them afresh and applies the results to the current dialog of the
 * running page context. A creating action runs its block under a copy of that context with the new
 * dialog as current, so nested actions reach the new dialog while the outer context keeps pointing
 * at the parent. Without a page context the dialog actions do nothing, whereas page_back and
 * navigation do not consult it. The registrars at the end tie the script words to the classes
 * during static initialisation.
 */
#include "gui/pages/page_actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "dda/value.h"
#include "gui/coordinates.h"
#include "gui/dialog.h"
#include "gui/dialog_factory.h"
#include "gui/pages/page_script.h"
#include "gui/pages/pages.h"
#include "gui/services.h"
#include "gui/skins.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/picture_dialog.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace Script {

namespace {

// The current dialog of the running page context, or null outside one.
eDialog* CurrentDialog() {
  eContextPage* context = GetPageContext();
  return context ? context->current : nullptr;
}

// The value as a string; another type is the value layer's type mismatch.
std::string EvaluateString(const eEvaluator& expression) {
  DDA::eValue value;
  expression.Evaluate(value);
  return value.UnpackStr(&typeid(std::string));
}

// The type and the size handed to Unpack both describe the result variable, so the three have to
// change together.
int32_t EvaluateInt(const eEvaluator& expression) {
  DDA::eValue value;
  expression.Evaluate(value);
  int32_t result = 0;
  value.Unpack(&result, &typeid(int), sizeof result);
  return result;
}

// Keeps the fraction of a percentage, which is dropped only after Percent has multiplied it by the
// extent.
float EvaluateFloat(const eEvaluator& expression) {
  DDA::eValue value;
  expression.Evaluate(value);
  float result = 0.0f;
  value.Unpack(&result, &typeid(float), sizeof result);
  return result;
}

// Ignores case, as the page lookup in pages.cpp does. The dialog classes have to be registered
// before the scripts load, or the check in eDialogCreate::Load refuses a valid constant name.
bool IsRegisteredClass(const std::string& name) {
  for (const GUI::eDialogClass& entry : GUI::DialogClasses()) {
    if (Core::NamesEqualNoCase(entry.name.c_str(), name.c_str())) return true;
  }
  return false;
}

// Percent of the parent's extent, truncated. A script's number can be any
// float: the product is clamped into the coordinates' range (in double,
// where it is exact enough), and NaN gives 0.
int32_t Percent(float percent, int32_t extent) {
  // For 12.5 percent of 1023 the product is 127.875 and the result 127; for -12.5 percent it is
  // -127, because the cast cuts toward zero.
  const double product = static_cast<double>(percent) * extent * 0.01;
  // Clamping would let NaN through, and converting NaN or an out-of-range double to an integer is
  // undefined, so both are dealt with before the cast.
  if (std::isnan(product)) return 0;
  const auto limit = static_cast<double>(GUI::kCoordinateLimit);
  return static_cast<int32_t>(std::clamp(product, -limit, limit));
}

// A script's integer as a coordinate: clamped into the coordinates' range.
int32_t EvaluateCoordinate(const eEvaluator& expression) { return GUI::ClampCoordinate(EvaluateInt(expression)); }

// "begin" 0, "center" the centre, "end" the far edge.
int32_t ReadAlignment(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  if (word == "begin") return 0;
  if (word == "center") return eDialog::kCentre;
  if (word == "end") return eDialog::kFarEdge;
  ERROR_REPORT("unexpected token");
}

}  // namespace

// --- page_back, button_arrange ----------------------------------------------------

void ePageBack::Run() { GUI::PageBack(true); }

// Places the children that exist at this moment, so a script runs it after creating its buttons; a
// child added later is not moved by this call.
void eButtonArrange::Run() {
  if (eDialog* current = CurrentDialog()) {
    GUI::ArrangeChildren(*current, 2, {eDialog::kFarEdge, eDialog::kFarEdge}, nullptr, nullptr);
  }
}

// --- Creating actions -----------------------------------------------------------

void eDialogCreate::Load(eSDLReader& reader) {
  name_ = ReadRequiredValue(reader);
  // A class named by a constant is known now; only a computed name can miss
  // at run time.
  if (NamesClass()) {
    // The cast gives null for a computed name, which is left for Run to judge. A constant that is
    // not a string also passes here and meets the type mismatch when EvaluateString runs.
    if (const auto* constant = dynamic_cast<const eEvaluator_Variant*>(name_.get());
        constant && constant->GetType() && *constant->GetType() == typeid(std::string) &&
        !IsRegisteredClass(EvaluateString(*constant))) {
      ERROR_REPORT("unexpected token");
    }
  }
  // The order follows the script text: a picture's second value stands between the name and the
  // blocks, so it has to be read before the base class takes the rest.
  LoadArguments(reader);
  eActionComplex::Load(reader);
}

// Kinds with nothing between the name and the blocks read nothing here.
void eDialogCreate::LoadArguments(eSDLReader&) {}

// For this kind the name is both the class and the dialog's name, so one parent keeps a single
// named child per class name this way.
eDialog* eDialogCreate::CreateChild(eDialog& parent, const std::string& name) {
  return GUI::CreateDialog(name, &parent);
}

// Replaces, creates, names and then fills a child. The kinds differ in CreateChild and ClassOf,
// while the order of the steps is the same for them.
void eDialogCreate::Run() {
  eContextPage* context = GetPageContext();
  if (!context || !context->current) return;
  // A copy keeps the host and page but lets the current dialog change without touching the outer
  // context, whose later actions still need the parent.
  eContextPage inner(*context);
  eDialog& parent = *context->current;

  const std::string name = EvaluateString(*name_);
  // Only a child: a path could name the parent ("..") or another window.
  if (eDialog* old = name.empty() ? nullptr : parent.FindByPath(name); old && old->GetParent() == &parent) {
    // Running the same action twice therefore ends with the second dialog in place of the first
    // instead of adding a twin.
    old->Destroy();
  }
  eDialog* dialog = CreateChild(parent, name);
  if (!dialog) {
    // ClassOf supplies the class really asked for: a scroller reports "text_scroller", not the
    // name the script gave it.
    ERROR_WARNING_FMT(eFormat("Unknown dialog class '%1%'") << ClassOf(name));
    return;
  }
  // Naming comes before the block runs. The name is what FindByPath looks for on the next run and
  // what selects the button or end event when the dialog notifies its page.
  dialog->SetName(EvaluateString(*name_));

  // The current dialog has to be set before the sub-actions run, or they would resize and move the
  // parent.
  inner.current = dialog;
  const eContextScope scope(&inner);
  eActionComplex::Run();
}

// The name doubles as the text key, so a button named "menu/quit" shows the text of that key and
// is matched by the same string in an "on button" clause.
eDialog* eButtonCreate::CreateChild(eDialog& parent, const std::string& name) {
  eDialog* button = nullptr;
  {
    // The inner block limits the selector's lifetime to the creation of the button.
    const GUI::eSkinSelector skin("main_menu_skin");
    button = GUI::CreateTextButton(&parent, Core::GetText(name.c_str()), {0, 0});
  }
  // Command 6 is the one eFunctionTablePage::RunNotify answers with a button event.
  button->MapNotify(&parent, 3, 6);
  return button;
}

void ePictureCreate::LoadArguments(eSDLReader& reader) { picture_ = ReadRequiredValue(reader); }

// Normalises a local copy of the evaluated string in place, so the stored evaluator is untouched
// and a computed picture name is handled the same way on each run.
eDialog* ePictureCreate::CreateChild(eDialog& parent, const std::string&) {
  std::string picture = EvaluateString(*picture_);
  eResourceName::NormalizeBytes(picture.data(), picture.size());
  return GUI::CreatePicture(&parent, picture, {0, 0});
}

eDialog* eScrollerCreate::CreateChild(eDialog& parent, const std::string&) {
  eDialog* scroller = GUI::CreateDialog("text_scroller", &parent);
  // A null scroller is passed on for Run to report; the mapping gives the parent command 7, the
  // end event.
  if (scroller) scroller->MapNotify(&parent, 3, 7);
  return scroller;
}

// --- size, location -------------------------------------------------------------

void ePairAction::Load(eSDLReader& reader) {
  first_ = ReadRequiredValue(reader);
  second_ = ReadRequiredValue(reader);
}

// Evaluates both values first, then skips SetSize when neither dimension changes.
void eSize::Run() {
  eDialog* current = CurrentDialog();
  if (!current) return;
  const int32_t w = EvaluateCoordinate(*first_);
  const int32_t h = EvaluateCoordinate(*second_);
  if (w != current->GetSize().x || h != current->GetSize().y) current->SetSize(w, h);
}

// In a parent of 800 by 600, the values 50 and 25 give 400 by 150. A dialog without a parent has
// nothing to measure against and keeps its size.
void eSizePercent::Run() {
  eDialog* current = CurrentDialog();
  if (!current || !current->GetParent()) return;
  const tPoint2<int>& outer = current->GetParent()->GetSize();
  const int32_t w = Percent(EvaluateFloat(*first_), outer.x);
  const int32_t h = Percent(EvaluateFloat(*second_), outer.y);
  if (w != current->GetSize().x || h != current->GetSize().y) current->SetSize(w, h);
}

void eLocation::Run() {
  eDialog* current = CurrentDialog();
  if (!current) return;
  const int32_t x = EvaluateCoordinate(*first_);
  const int32_t y = EvaluateCoordinate(*second_);
  current->SetLocation({x, y});
}

// The dialog's own size is not taken into account: 100 percent across a parent 800 wide gives x =
// 800, unlike the "end" alignment.
void eLocationPercent::Run() {
  eDialog* current = CurrentDialog();
  if (!current || !current->GetParent()) return;
  const tPoint2<int>& outer = current->GetParent()->GetSize();
  const int32_t x = Percent(EvaluateFloat(*first_), outer.x);
  const int32_t y = Percent(EvaluateFloat(*second_), outer.y);
  current->SetLocation({x, y});
}

// --- align, text, navigation --------------------------------------------------------

void eAlign::Load(eSDLReader& reader) {
  // The horizontal word comes first. Both are resolved at load, so Run needs no evaluation.
  x_ = ReadAlignment(reader);
  y_ = ReadAlignment(reader);
}

void eAlign::Run() {
  if (eDialog* current = CurrentDialog()) current->SetLocation({x_, y_});
}

void eText::Load(eSDLReader& reader) { key_ = ReadRequiredValue(reader); }

// Looks the text up on every run, so a computed key may give a different text each time.
void eText::Run() {
  eDialog* current = CurrentDialog();
  if (!current) return;
  const std::string key = EvaluateString(*key_);
  current->SetText(Core::GetText(key.c_str()));
}

void eNavigation::Load(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  if (word == "enter") {
    // Only this branch sets name_; for "exit" it stays null, so Run has to test enter_ before
    // using it.
    enter_ = true;
    name_ = ReadRequiredValue(reader);
  } else if (word != "exit") {
    ERROR_REPORT("unexpected token");
  }
}

void eNavigation::Run() {
  if (!enter_) {
    GUI::Services::Menus().exitLocation();
    return;
  }
  std::string name = EvaluateString(*name_);
  // The cast to unsigned char matters for bytes above 127, which could otherwise reach tolower as
  // negative values, where its behaviour is undefined.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  eTag location;
  location.InitFromString(name);
  GUI::Services::Menus().enterLocation(location);
}

namespace {

// Registration happens as these objects are constructed, before any script loads. A new action
// needs its own line here, or the loader does not know its word.
const ePageActionRegistrar g_pageBack("page_back", CreateKind<ePageBack, eAction>);
const ePageActionRegistrar g_buttonArrange("button_arrange", CreateKind<eButtonArrange, eAction>);
const ePageActionRegistrar g_dialog("dialog", CreateKind<eDialogCreate, eAction>);
const ePageActionRegistrar g_button("button", CreateKind<eButtonCreate, eAction>);
const ePageActionRegistrar g_picture("picture", CreateKind<ePictureCreate, eAction>);
const ePageActionRegistrar g_scroller("scroller", CreateKind<eScrollerCreate, eAction>);
const ePageActionRegistrar g_size("size", CreateKind<eSize, eAction>);
const ePageActionRegistrar g_sizePercent("size_percent", CreateKind<eSizePercent, eAction>);
const ePageActionRegistrar g_location("location", CreateKind<eLocation, eAction>);
const ePageActionRegistrar g_locationPercent("location_percent", CreateKind<eLocationPercent, eAction>);
const ePageActionRegistrar g_align("align", CreateKind<eAlign, eAction>);
const ePageActionRegistrar g_text("text", CreateKind<eText, eAction>);
const ePageActionRegistrar g_navigation("navigation", CreateKind<eNavigation, eAction>);

}  // namespace

}  // namespace Script
