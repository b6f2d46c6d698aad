/*
 * Builds and runs dialog boxes with a title bar, an optional frame and status bar, standard
 * buttons and a remembered place on screen. Buttons and keys are mapped to commands; OnNotify ends
 * the box with the command unless it is the resize code, and EndDialog hides, reports and destroys
 * it. Until MakeResizable is called, size changes cascade the box by its slot in a list shared by
 * the open boxes. SetStateKey ends that, brings back the stored size and location, and makes
 * Detach store them again. Set the size, status bar and buttons before SetStateKey, because it
 * takes them as the starting layout.
 */
#include "gui/widgets/dialog_box.h"

#include <algorithm>
#include <vector>

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "device/key_code.h"
#include "gui/coordinates.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/dialog_states.h"
#include "gui/draw_context.h"
#include "gui/focus_order.h"
#include "gui/input_root.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "io/resource_name.h"

namespace {

// Pixels right and down per slot: slot 0 sits at the centre, slot 2 is 60 pixels off it both ways.
constexpr int32_t kCascadeStep = 30;
// A restored box keeps this much inside the right and bottom screen edges,
// and as much of its title bar inside the left one.
constexpr int32_t kKeepReachable = 15;
constexpr int32_t kGrowthLimit = 400;
constexpr int32_t kButtonGap = 10;
constexpr int32_t kClientMargin = 5;

// Scan codes of the standard keys.
constexpr uint32_t kScanEscape = 1;
constexpr uint32_t kScanEnter = 28;
constexpr uint32_t kScanPadEnter = 156;
constexpr uint32_t kScanY = 21;
constexpr uint32_t kScanN = 49;

// Must stay the same name as GetStateClass returns, since FindState looks the state up by it.
const GUI::DialogState::eKindNode g_dialogBoxKind("dialog_box", &GUI::CreateDialogBoxState);

// Holds plain pointers it does not own. A null entry is a freed slot waiting for reuse.
std::vector<eDialogBox*>& OpenBoxes() {
  static std::vector<eDialogBox*> boxes;
  return boxes;
}

struct eStandardButton {
  int32_t command;
  const char* name;
  // Unused key places are 0, which SetupStandardButton skips.
  uint32_t keys[3];
};
// Yes shares the Enter keys with ok, and no shares Escape with cancel, so a yes/no box answers to
// the same keys as an ok/cancel box.
constexpr eStandardButton kStandardButtons[] = {
    {eDialogBox::kOk, "ok", {kScanEnter, kScanPadEnter, 0}},
    {eDialogBox::kCancel, "cancel", {kScanEscape, 0, 0}},
    {eDialogBox::kYes, "yes", {kScanY, kScanEnter, kScanPadEnter}},
    {eDialogBox::kNo, "no", {kScanN, kScanEscape, 0}},
};

}  // namespace

namespace GUI {

void eDialogBoxState::DDA_Handle() {
  // A box never placed by hand opens centred: the centring pair is not
  // worth a line in the settings.
  DDA::eParamHints locationHints;
  locationHints.SetFlag(DDA::eParamHints::FlagWrite,
                        !(location.x == eDialog::kCentre && location.y == eDialog::kCentre));
  DDA::Parameter<tPoint2<int>>("location", &location, &locationHints);
  DDA::Parameter<tPoint2<int>>("size", &size);
  // A settings file may hold any int: it enters the coordinates' range here.
  const DDA::eRequest* request = DDA::CurrentRequest();
  // Clamped after both parameters are read, and only when reading; writing leaves the values as
  // they are.
  if (request && request->Mode() == DDA::eRequest::Unpack) {
    location = ClampCoordinates(location);
    size = ClampCoordinates(size);
  }
}

DDA::eServer* CreateDialogBoxState() { return new eDialogBoxState(); }

namespace OpenBoxList {

// Returns the box's slot. A box already listed keeps its own, so repeated calls are harmless;
// otherwise the first freed slot is taken before the list grows. With A, null, C listed, a new box
// gets slot 1.
int Add(eDialogBox* box) {
  std::vector<eDialogBox*>& boxes = OpenBoxes();
  auto found = std::find(boxes.begin(), boxes.end(), box);
  if (found == boxes.end()) found = std::find(boxes.begin(), boxes.end(), nullptr);
  if (found == boxes.end()) {
    boxes.push_back(box);
    return static_cast<int>(boxes.size()) - 1;
  }
  *found = box;
  return static_cast<int>(found - boxes.begin());
}

void Place(eDialogBox* box) {
  const int slot = Add(box);
  box->PlaceAt({eDialog::kCentre, eDialog::kCentre});
  box->OnMove();
  // kCentre is a marker, not a coordinate an offset can be added to, so the real location is read
  // back after the first move. From 200, 150 a box in slot 2 ends at 260, 210.
  const tPoint2<int> centre = box->GetLocation();
  box->PlaceAt({centre.x + kCascadeStep * slot, centre.y + kCascadeStep * slot});
  box->OnMove();
}

// Empties the slot instead of erasing it, because erasing would shift the other boxes' slots and
// so their cascade offsets. Detach and the destructor both call this; the second call finds
// nothing.
void Remove(const eDialogBox* box) {
  for (eDialogBox*& slot : OpenBoxes()) {
    if (slot == box) slot = nullptr;
  }
}

}  // namespace OpenBoxList

bool IsDialogBox(const eDialog* dialog) { return dynamic_cast<const eDialogBox*>(dialog) != nullptr; }

}  // namespace GUI

// --- eTitleBar -------------------------------------------------------------------------

void eTitleBar::Create() {
  eDialogMover::Create();
  caption = GUI::CreateStaticText(this, "", {0, 0});
  // The caption takes its looks from GetParameter below, which is how its text style follows the
  // active state.
  caption->SetSkinner(this);
  caption->flags &= ~kEnabled;
  eResourceName picture(GetSkinParameter(6)->text);
  picture.Normalize();
  closeButton = GUI::CreatePictureButton(this, picture.str(), {0, 0});
  // The parent must be set before Create, as the box's constructor does, because the close button
  // reports to it. The command is the one Escape is bound to in SetClosable.
  closeButton->MapNotify(GetParent(), 3, eDialogBox::kCancel);
  SetFilled(true);
  flags |= kOwnSkinner;
}

// Swaps the face colour (0) and text style (2) for their active versions (5 and 4) while the box
// is active. The caption asks through here too, so bar and text change together.
const GUI::eSkinParameter* eTitleBar::GetParameter(const eDialog* dialog, int32_t index) {
  if (index == 0) return GetDefaultSkinner()->GetParameter(this, active ? 5 : 0);
  if (index == 2) return GetDefaultSkinner()->GetParameter(this, active ? 4 : 2);
  // The asking dialog's own class answers the rest (the title bar itself
  // while it asks through here).
  eDialog* asking = const_cast<eDialog*>(dialog ? dialog : this);
  return asking->GetDefaultSkinParameter(index);
}

void eTitleBar::OnSize() {
  eDialogMover::OnSize();
  if (!closeButton || !caption) return;
  const tPoint2<int>& size = GetSize();
  const tPoint2<int>& button = closeButton->GetSize();
  closeButton->SetLocation({size.x - button.x - 2, (size.y - button.y) / 2});
  // With a bar 200 wide, a button 16 wide and an offset of 4, the button goes to x 182 and the
  // caption gets 174 pixels from x 4, leaving a gap of 4 before the button.
  const int32_t offset = GetSkinParameter(3)->value;
  caption->Resize(std::max(0, closeButton->GetLocation().x - 2 * offset), size.y);
  caption->SetLocation({offset, (size.y - caption->GetSize().y) / 2});
}

// The box uses only the height, when it sizes the bar. Missing children count as zero, so it can
// be asked before Create.
tPoint2<int> eTitleBar::GetPreferredSize() {
  const int32_t offset = GetSkinParameter(3)->value;
  const tPoint2<int> text = caption ? caption->GetPreferredSize() : tPoint2<int>(0, 0);
  const tPoint2<int> button = closeButton ? closeButton->GetSize() : tPoint2<int>(0, 0);
  return {button.x + text.x + 2 * offset, std::max(text.y, button.y + 2 * offset)};
}

void eTitleBar::OnTextChanged() {
  eDialogMover::OnTextChanged();
  if (caption) caption->SetText(GetCaption());
}

void eTitleBar::OnLeftPress(const eInputEvent& message) {
  eDialogMover::OnLeftPress(message);
  if (auto* box = dynamic_cast<eDialogBox*>(GetParent())) box->Activate();
}

// The caption is marked as well, since its text style depends on the active state.
void eTitleBar::OnActiveChanged() {
  MarkInvalid();
  if (caption) caption->MarkInvalid();
}

GUI::eSkinner* eTitleBar::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eTitleBar::LoadSkinParameters);
  return &skinner;
}

void eTitleBar::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddInteger(3, "dialogbox/title/offset");
  skinner.AddTextStyle(2, "dialogbox/title/text_style");
  skinner.AddColor(0, "dialogbox/title/face_color");
  skinner.AddTextStyle(4, "dialogbox/title/active/text_style");
  skinner.AddColor(5, "dialogbox/title/active/face_color");
  // Create reads this entry's text as the name of the close button's picture.
  skinner.AddTextStyle(6, "dialogbox/title/close_button");
}

// --- eStatusBar -------------------------------------------------------------------------

void eStatusBar::Create() {
  eDialog::Create();
  caption = GUI::CreateStaticText(this, "", {0, 0});
  caption->flags &= ~kEnabled;
  caption->SetSkinner(this);
}

const GUI::eSkinParameter* eStatusBar::GetParameter(const eDialog* dialog, int32_t index) {
  if (index == 2) return GetSkinParameter(2);
  eDialog* asking = const_cast<eDialog*>(dialog ? dialog : this);
  return asking->GetDefaultSkinParameter(index);
}

void eStatusBar::DrawContent(GUI::eDrawContext& context) {
  context.DrawLine({0, 0}, {GetSize().x, 0}, static_cast<uint32_t>(GetSkinParameter(1)->value));
}

void eStatusBar::OnSize() {
  eDialog::OnSize();
  if (!caption) return;
  const int32_t frame = GetSkinParameter(3)->value;
  caption->SetLocation({frame, frame});
  // A bar smaller than its two margins gives the caption size 0, not a negative one.
  caption->Resize(std::max(0, GetSize().x - 2 * frame), std::max(0, GetSize().y - 2 * frame));
}

// The width follows the parent, so LayoutStatusBar has to run again whenever the box is resized.
tPoint2<int> eStatusBar::GetPreferredSize() {
  return {GetParent() ? GetParent()->GetSize().x : 0, GetSkinParameter(4)->value};
}

void eStatusBar::OnTextChanged() {
  eDialog::OnTextChanged();
  if (caption) caption->SetText(GetCaption());
}

GUI::eSkinner* eStatusBar::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eStatusBar::LoadSkinParameters);
  return &skinner;
}

void eStatusBar::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(2, "statusbar/text_style");
  skinner.AddInteger(4, "statusbar/height");
}

// --- eDialogBox -------------------------------------------------------------------------

eDialogBox::eDialogBox(bool frame) {
  if (frame) {
    eFrameView* shadow = GUI::CreateFrameView(this, eFrameView::kShadow, "");
    // The shadow lies partly outside the box; it and its client are taken out of hit testing so
    // that they do not catch the mouse there.
    shadow->flags2 &= static_cast<uint16_t>(~kHitTestable);
    if (shadow->client) shadow->client->flags2 &= static_cast<uint16_t>(~kHitTestable);
    shadow->SetLocation({1, 1});
    // OnSize finds the shadow and the background by these names; a child renamed here would no
    // longer be resized with the box.
    shadow->SetName("shadow");
    eDialog* background = GUI::CreatePanel(this, {0, 0}, {0, 0});
    background->SetFilled(true);
    background->flags |= kFrame;
    background->SetName("background");
  }
  titleBar_ = new eTitleBar();
  titleBar_->SetParent(this);
  titleBar_->Create();
}

// Covers a box destroyed without Detach, whose pointer would otherwise stay in the list.
eDialogBox::~eDialogBox() { GUI::OpenBoxList::Remove(this); }

void eDialogBox::Create() {
  if (!GetParent()) SetParent(GUI::GetDesktop());
  eResizeable<eDialog>::Create();
  Subscribe(GUI::kEventFocusChanged);
  flags |= kModal;
  // Setting the flag bit alone tells nobody, so the handler is called by hand, as EndDialog does
  // when it clears the bit.
  OnModalChanged();
  flags2 |= kSnap;
  SetClosable(true);
}

// The close button and the Escape key are switched together, so a box that is not closable loses
// both ways out.
void eDialogBox::SetClosable(bool closable) {
  if (titleBar_ && titleBar_->closeButton) {
    titleBar_->closeButton->SetVisible(closable);
    titleBar_->closeButton->SetEnabled(closable);
  }
  if (closable) {
    BindKey(kScanEscape | Device::Input::kAnyDouble, kCancel, this);
  } else {
    UnbindKey(kScanEscape | Device::Input::kAnyDouble);
  }
}

void eDialogBox::SetTitle(const std::string& text) {
  if (!titleBar_ || titleBar_->GetCaption() == text) return;
  titleBar_->SetText(text);
}

std::string eDialogBox::GetTitle() const { return titleBar_ ? titleBar_->GetCaption() : std::string(); }

// For a box of 300 by 200 with a title bar 20 high at y 1 and no status bar, this runs from 5, 26
// to 295, 195.
Rect eDialogBox::GetClientRect() const {
  const int32_t top = titleBar_ ? titleBar_->GetLocation().y + titleBar_->GetSize().y : 0;
  return Rect(kClientMargin, top + kClientMargin, GetSize().x - kClientMargin,
              GetSize().y - GetStatusBarHeight() - kClientMargin);
}

void eDialogBox::OnSize() {
  eResizeable<eDialog>::OnSize();
  // The centre depends on the size, so a cascading box is placed anew at each size change, except
  // while the user drags the resizer, when it would jump away from the mouse.
  if (cascade_ && !(resizer && resizer->IsTracking())) GUI::OpenBoxList::Place(this);
  const tPoint2<int>& size = GetSize();
  if (titleBar_) {
    titleBar_->SetLocation({1, 1});
    titleBar_->Resize(size.x - 2, titleBar_->GetPreferredSize().y);
  }
  for (eDialog* child : GetChildren()) {
    if (child->GetName() == "shadow") {
      // The shadow's pieces lie just outside the box's right and bottom
      // edges, one pixel down and right of its corner.
      child->Resize(size.x + 3, size.y + 3);
    } else if (child->GetName() == "background") {
      child->Resize(size.x, size.y);
    }
  }
  LayoutStatusBar();
}

void eDialogBox::HandleEvent(eEvent& event) {
  eResizeable<eDialog>::HandleEvent(event);
  if (event.id != GUI::kEventFocusChanged || !titleBar_) return;
  const bool focused = ContainsFocus();
  // A box that is the input root counts as active even when the keyboard focus is elsewhere.
  const bool nowActive = focused || GUI::GetInputRoot(GUI::kRootConsole | GUI::kRootDialogBox) == this;
  if (nowActive != titleBar_->active) {
    titleBar_->active = nowActive;
    titleBar_->OnActiveChanged();
  }
  // Recorded only while the focus is inside, so the last control used is still known after the
  // focus leaves, and Activate can return to it.
  if (focused) lastFocus_.Set(GUI::GetKeyboardFocus());
}

// Walks up from the focused dialog, so focus on the box itself or at any depth below it counts;
// with no focus the result is false.
bool eDialogBox::ContainsFocus() const {
  for (const eDialog* dialog = GUI::GetKeyboardFocus(); dialog; dialog = dialog->GetParent()) {
    if (dialog == this) return true;
  }
  return false;
}

void eDialogBox::Activate() {
  if (eDialog* last = lastFocus_.Get()) {
    GUI::SetKeyboardFocus(last);
  } else {
    GUI::FocusFirstIn(this);
  }
  if (eDialog* parent = GetParent()) parent->BringChildToFront(this);
}

eDialog* eDialogBox::FindChildNamed(const char* name) const {
  for (eDialog* child : GetChildren()) {
    if (child->GetName() == name) return child;
  }
  return nullptr;
}

void eDialogBox::AddButtons(uint32_t buttons) {
  // The bottom right corner of the next button, moving left. In a 300 by 200 box without a status
  // bar it starts at 290, 190: a cancel button of 60 by 20 goes to 230, 170, and ok then ends at x
  // 220.
  tPoint2<int> position(GetSize().x - kButtonGap, GetSize().y - GetStatusBarHeight() - kButtonGap);
  if (buttons & kButtonCancel) AddButton(Core::GetText("interface/cancel"), kCancel, position);
  if (buttons & kButtonOk) AddButton(Core::GetText("interface/ok"), kOk, position);
  if (buttons & kButtonNo) {
    // No and yes form their own row around the middle: at width 300 no ends at x 180, and if it is
    // 50 wide, yes ends at x 120.
    position = {GetSize().x / 2 + 30, GetSize().y - 20};
    AddButton(Core::GetText("interface/no"), kNo, position);
  }
  if (buttons & kButtonYes) AddButton(Core::GetText("interface/yes"), kYes, position);
}

// The position is both input and output. It moves left even when x was kCentre, so a caller must
// set it again before centring another button.
eDialog* eDialogBox::AddButton(const std::string& text, int32_t command, tPoint2<int>& position) {
  eTextbutton* button = GUI::CreateTextButton(this, text, {0, 0});
  button->MapNotify(this, 3, command);
  const tPoint2<int>& size = button->GetSize();
  button->PlaceAt(
      {position.x == kCentre ? kCentre : position.x - size.x, position.y == kCentre ? kCentre : position.y - size.y});
  button->OnMove();
  button->flags2 |= kFocusable;
  position.x -= size.x + kButtonGap;
  SetupStandardButton(button, command);
  return button;
}

// The name lets OnNotify and MakeResizable find the button later. The keys are bound to the box,
// not to the button; a command outside the table gets neither name nor keys.
void eDialogBox::SetupStandardButton(eDialog* button, int32_t command) {
  for (const eStandardButton& standard : kStandardButtons) {
    if (standard.command != command) continue;
    button->SetName(standard.name);
    for (uint32_t key : standard.keys) {
      if (key != 0) BindKey(key | Device::Input::kAnyDouble, command, this);
    }
  }
}

// The bar is made once; later calls only lay it out. Call this before AddButtons, which leaves
// room for the bar's height.
void eDialogBox::ShowStatusBar() {
  if (!statusBar_) {
    statusBar_ = new eStatusBar();
    statusBar_->SetParent(this);
    statusBar_->Create();
  }
  LayoutStatusBar();
}

void eDialogBox::LayoutStatusBar() {
  if (!statusBar_) return;
  const tPoint2<int> preferred = statusBar_->GetPreferredSize();
  statusBar_->Resize(preferred.x, preferred.y);
  statusBar_->PlaceAt({0, kFarEdge});
  statusBar_->OnMove();
}

int32_t eDialogBox::GetStatusBarHeight() const { return statusBar_ ? statusBar_->GetSize().y : 0; }

void eDialogBox::OnNotify(eNotifyInfo& info) {
  if (info.command == kOk) {
    // Enter reaches the box without passing through the button, so a hidden or disabled ok button
    // has to be respected here. A box with no ok button accepts the command.
    if (const eDialog* ok = FindChildNamed("ok"); ok && ((ok->flags & kVisible) == 0 || (ok->flags & kEnabled) == 0)) {
      return;
    }
    EndDialog(kOk);
  } else if (info.command == kResized) {
    if (layout_) layout_->Apply(GetSize());
  } else {
    // Any other code closes the box, so a control whose notifies should not end it must have them
    // handled before they get here.
    EndDialog(info.command);
  }
}

// The box is hidden and no longer modal before the code is raised, so the receiver does not run
// under a modal box. Destroy comes last because nothing may touch the box after it.
void eDialogBox::EndDialog(int32_t code) {
  if (flags & kVisible) {
    flags &= ~kVisible;
    OnVisibilityChanged();
  }
  if (flags & kModal) {
    flags &= ~kModal;
    OnModalChanged();
  }
  RaiseNotify(code);
  Destroy();
}

void eDialogBox::Detach() {
  layout_.reset();
  // Saved before the base class detaches, while location and size are still those the user left.
  if (!stateKey_.IsEmpty()) SaveState();
  eResizeable<eDialog>::Detach();
  GUI::OpenBoxList::Remove(this);
}

void eDialogBox::MakeResizable() {
  if (resizer) {
    resizer->SetVisible(true);
    resizer->SetEnabled(true);
    // The flag keeps repeated calls from mapping the resizer's notify more than once.
    if (!resizeMapped_) resizer->MapNotify(this, 5, kResized);
    resizeMapped_ = true;
  }
  cascade_ = false;
  layout_ = std::make_unique<GUI::eChildLayout>();
  layout_->SetInitialSize(GetSize());
  for (const char* name : {"ok", "cancel", "yes", "no"}) {
    if (eDialog* button = FindChildNamed(name)) layout_->AddAnchored(button, 1);
  }
  if (resizer) {
    const tPoint2<int>& size = GetSize();
    // The present size becomes the minimum: a box of 300 by 200 can grow to 700 by 600 but not
    // shrink.
    resizer->SetMinSize(size.x, size.y);
    resizer->SetMaxSize(size.x + kGrowthLimit, size.y + kGrowthLimit);
  }
}

eTag eDialogBox::GetStateClass() const { return eTag("dialog_box"); }

// Null without a state key or when the stored state is of another kind; saving and restoring then
// do nothing.
GUI::eDialogBoxState* eDialogBox::FindState() const {
  if (stateKey_.IsEmpty()) return nullptr;
  return dynamic_cast<GUI::eDialogBoxState*>(GUI::DialogState::GetState(GetStateClass(), stateKey_));
}

void eDialogBox::SaveState() {
  if (GUI::eDialogBoxState* state = FindState()) {
    state->location = GetLocation();
    state->size = GetSize();
  }
}

void eDialogBox::RestoreState() {
  const GUI::eDialogBoxState* state = FindState();
  // A size of 0 by 0 means nothing has been stored yet, so the box stays as it was built.
  if (!state || (state->size.x == 0 && state->size.y == 0)) return;
  tPoint2<int> at = state->location;
  if (!(at.x == kCentre && at.y == kCentre)) {
    if (const eDialog* desktop = GUI::GetDesktop()) {
      // On a desktop 800 wide a stored x of 1000 becomes 785. On the left, a box 300 wide stored
      // at -400 comes back at -285, with 15 pixels still showing.
      at.x = std::min(at.x, desktop->GetSize().x - kKeepReachable);
      at.y = std::min(at.y, desktop->GetSize().y - kKeepReachable);
    }
    // The mover lets a box leave past the left and top edges without
    // limit; brought back there at every start it could never be grabbed
    // again, so its title bar stays reachable.
    at.x = std::max(at.x, kKeepReachable - state->size.x);
    at.y = std::max(at.y, 0);
  }
  // Sized first: a centred box is centred for the size it comes back with.
  if (state->size != GetSize()) SetSize(state->size.x, state->size.y);
  if (at != GetLocation()) {
    PlaceAt(at);
    OnMove();
  }
}

void eDialogBox::SetStateKey(const eTag& key) {
  if (!(key == stateKey_)) stateKey_ = key;
  // Comes before RestoreState so that the size the box was built with, not the restored one,
  // becomes the minimum and the layout's reference, and so that cascading is off before the
  // restored size is set.
  MakeResizable();
  RestoreState();
}
