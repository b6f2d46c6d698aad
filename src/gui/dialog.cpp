// The dialog's tree, geometry, flags and lifetime.
#include "gui/dialog.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "gui/coordinates.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dispatch_stack.h"
#include "gui/drag_drop.h"
#include "gui/event_queue.h"
#include "gui/hint.h"
#include "gui/input_root.h"
#include "render/sprite/sprite.h"
#include "render/text/text_labels.h"

eDialog::eDialog() = default;

void* eDialog::operator new(size_t size) { return DDA::Recycling::Allocate(size); }

// The size must match the one given to Allocate. It does for derived dialogs deleted through an
// eDialog pointer, because the virtual destructor passes the size of the real type.
void eDialog::operator delete(void* memory, size_t size) noexcept { DDA::Recycling::Free(memory, size); }

void eDialog::NameByAddress() const {
  // The address in lower-case hexadecimal, written when the name is first
  // asked for: most rows of a large list never are.
  char address[32];
  const std::to_chars_result end =
      std::to_chars(address, address + sizeof address, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), 16);
  name_.assign(address, end.ptr);
  named_ = true;
}

eDialog::~eDialog() {
  // Whatever still names this dialog forgets it, without handlers: a delete
  // without Detach leaves nothing dangling.
  GUI::ForgetDialog(this);
  GUI::ForgetDragCandidate(this);
  GUI::ForgetOnDispatchStack(this);
  if (parent_) parent_->RemoveChild(this);
  // Children still attached (a delete without Detach) are owned: they go too.
  std::vector<eDialog*> children;
  // The children are taken out of the list and cut from their parent first, so that a child's
  // destructor does not call RemoveChild on this half-destroyed dialog.
  children.swap(children_);
  for (eDialog* child : children) {
    child->parent_ = nullptr;
    delete child;
  }
  if (flags & kPooledSurface) Render::ReleaseDialogBuffer(this);
  surface_.Reset();
}

// --- Virtual operations -----------------------------------------------------------

void eDialog::OnTimer(int) {}

// Passes invalidity upward parent by parent and stops at the first ancestor already invalid,
// relying on everything above it being invalid as well. A dialog that is itself still valid passes
// nothing on, which is why MarkInvalid clears the flag first.
void eDialog::Invalidate() {
  if ((flags & kValid) == 0 && parent_ && (parent_->flags & kValid)) {
    parent_->flags &= ~kValid;
    parent_->Invalidate();
  }
}

void eDialog::MarkInvalid() {
  flags &= ~kValid;
  Invalidate();
}

void eDialog::OnVisibilityChanged() {
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  const tPoint2<int> local = ToLocal(mouse);
  if (local.x >= 0 && local.x < size_.x && local.y >= 0 && local.y < size_.y) {
    GUI::RefreshHint(*this);
    GUI::RequestUpdate(false);
  }
  MarkInvalid();
  // Tested over the whole chain, since this also runs for a child whose own flag did not change
  // but whose ancestor was hidden.
  if (GUI::GetMouseCapture() == this && !IsVisibleInChain()) LetGoOfMouse();
  // Walked by index with the size read each time, because a handler may add or remove children and
  // invalidate iterators.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OnVisibilityChanged();
}

void eDialog::OnEnableChanged() {
  MarkInvalid();
  if (GUI::GetKeyboardFocus() == this && !IsEnabledInChain()) GUI::SetKeyboardFocus(nullptr);
  if (GUI::GetMouseCapture() == this && !IsEnabledInChain()) LetGoOfMouse();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OnEnableChanged();
}

void eDialog::LetGoOfMouse() {
  GUI::ReleaseMouseCapture(this);
  GUI::ForgetDragCandidate(this);
}

void eDialog::ReleaseSurfaceAndMark() {
  FreeSurface();
  // The own drawing of a buffered dialog goes into its buffer; an
  // unbuffered one draws live again (else it would show nowhere).
  if (flags & kBuffered) {
    flags2 |= kCached;
  } else {
    flags2 &= ~kCached;
  }
}

void eDialog::ReleaseSurface() { FreeSurface(); }

void eDialog::OnStyleChanged() {}

void eDialog::OnSkinnerChanged() { MarkInvalid(); }

void eDialog::OnNameChanged() {}

void eDialog::OnTextChanged() { MarkInvalid(); }

void eDialog::OnMove() {
  if (parent_) {
    const tPoint2<int>& outer = parent_->size_;
    // kCentre and kFarEdge are requests that become real coordinates here: a dialog 200 wide in a
    // parent 800 wide lands at 300 or 600. The result replaces the request, so it does not follow
    // later resizes of the parent; without a parent the request stays in location_.
    if (location_.x == kCentre) location_.x = (outer.x - size_.x) / 2;
    if (location_.x == kFarEdge) location_.x = outer.x - size_.x;
    if (location_.y == kCentre) location_.y = (outer.y - size_.y) / 2;
    if (location_.y == kFarEdge) location_.y = outer.y - size_.y;
  }
  if ((flags & kBuffered) == 0 && (flags & kValid)) MarkInvalid();
  GUI::RequestUpdate(false);
}

void eDialog::OnSize() {
  GUI::RequestUpdate(false);
  if (surface_) {
    const Rect& rect = surface_->GetFrame().rect;
    const tPoint2<int> capped(std::min(size_.x, 2048), std::min(size_.y, 2048));
    // The size is capped at 2048 before the comparison, so shrinking from 3000 to 2500 keeps a
    // surface that is 2048 wide.
    if (rect.right - rect.left != capped.x || rect.bottom - rect.top != capped.y) FreeSurface();
  }
}

// A negative side asks for the preferred one: (-1, 20) with a preferred size of 150 by 40 gives
// 150 by 20. The second comparison keeps OnSize from running when the dialog already has that
// size.
void eDialog::SetSize(int32_t width, int32_t height) {
  if (width == size_.x && height == size_.y) return;
  if (width < 0 || height < 0) {
    const tPoint2<int> preferred = GetPreferredSize();
    if (width < 0) width = preferred.x;
    if (height < 0) height = preferred.y;
    if (width == size_.x && height == size_.y) return;
  }
  size_ = {width, height};
  OnSize();
}

void eDialog::OnHintChanged() { GUI::RefreshHint(*this); }

void eDialog::Create() {
  if (!skinner_) skinner_ = GetDefaultSkinner();
}

// Measures the far corner of the children from this dialog's origin, hidden ones included:
// children spanning 10 to 60 and 40 to 70 give a width of 70. Without children the result is 0 by
// 0.
tPoint2<int> eDialog::GetPreferredSize() {
  tPoint2<int> size(0, 0);
  for (const eDialog* child : children_) {
    size.x = std::max(size.x, child->location_.x + child->size_.x);
    size.y = std::max(size.y, child->location_.y + child->size_.y);
  }
  return size;
}

bool eDialog::HitTest(const tPoint2<int>& point) {
  return (flags & kVisible) && point.x >= 0 && point.x <= size_.x - 1 && point.y >= 0 && point.y <= size_.y - 1;
}

int eDialog::OnDrag(int phase) {
  if (phase == 0 || phase == 5) GUI::RefuseDrop();
  return phase;
}

void eDialog::BeginDrag(int32_t, const tPoint2<int>&) {}

void eDialog::OnMouseEnter(const eInputEvent&) {}

void eDialog::OnMouseLeave(const eInputEvent&) { CancelDrag(); }

void eDialog::DrawContent(GUI::eDrawContext&) {}
void eDialog::OnChildAdded(eDialog*) {}
void eDialog::OnAttached(eDialog*) {}
void eDialog::OnLeftRelease(const eInputEvent&) {}
void eDialog::OnLeftPress(const eInputEvent&) {}
void eDialog::OnRightRelease(const eInputEvent&) {}
void eDialog::OnRightPress(const eInputEvent&) {}
void eDialog::OnFocusChanged() {}
void eDialog::OnWheel(int32_t) {}
bool eDialog::UpdateCursor() { return false; }
void eDialog::OnValidate() {}

GUI::eSkinner* eDialog::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eDialog::LoadSkinParameters);
  return &skinner;
}

void eDialog::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  skinner.AddColor(0, "dialog/face_color");
  skinner.AddColor(1, "dialog/frame_color");
  skinner.AddTextStyle(2, "dialog/text_style");
  skinner.AddInteger(3, "dialog/frame_size");
}

// Gives up drag, modality, capture, hover and focus before leaving the tree, so that when Destroy
// calls this directly, handlers run on the way can still walk up the parents. The children follow
// through their own Destroy, where each gives up what it holds.
void eDialog::Detach() {
  if (GUI::DragInvolves(this)) GUI::CancelRunningDrag();
  if (flags & kModal) {
    flags &= ~kModal;
    OnModalChanged();
  }
  GUI::ReleaseMouseCapture(this);
  if (GUI::GetHover() == this) GUI::SetHover(nullptr);
  if (GUI::GetKeyboardFocus() == this) GUI::SetKeyboardFocus(nullptr);
  SetParent(nullptr);
  DestroyChildren();
  FreeSurface();
}

// The pointer leads into serverName_ and holds only until the next call or the dialog's end.
const char* eDialog::GetServerName() const {
  serverName_ = "dialog: " + GetName();
  return serverName_.c_str();
}

// --- The tree -------------------------------------------------------------------------

void eDialog::Destroy() {
  // The skinner is pointed to, not owned, and a pending deletion may outlast it, so the standard
  // one takes its place at once.
  GUI::eSkinner* standard = GetDefaultSkinner();
  if (skinner_ != standard) {
    skinner_ = standard;
    OnSkinnerChanged();
  }
  if (GUI::IsDispatching(this)) {
    // A handler of this dialog or of a descendant runs: the dialog leaves
    // the tree now and is deleted at the next flush, when none runs.
    flags |= kDestroyPending;
    SetParent(nullptr);
    eEvent event;
    event.id = 100;
    PostEvent(event);
    return;
  }
  Detach();
  delete this;
}

// The child must have no parent yet, which SetParent sees to by removing it from the old one. It
// goes last, which is the front, and both links are in place before either handler runs.
void eDialog::AddChild(eDialog* child) {
  children_.push_back(child);
  child->parent_ = this;
  OnChildAdded(child);
  child->OnAttached(this);
}

void eDialog::RemoveChild(eDialog* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  child->parent_ = nullptr;
}

void eDialog::SetParent(eDialog* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveChild(this);
  if (parent) parent->AddChild(this);
}

eDialog* eDialog::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)];
}

void eDialog::DestroyChildren() {
  // A child's Destroy may reach its siblings (through handlers of its own
  // detaching): each is reached through a weak link.
  if (children_.empty()) return;
  // Most dialogs have a few children: their links need no allocation.
  const size_t count = children_.size();
  SoftLink<eDialog> few[8];
  std::vector<SoftLink<eDialog>> many;
  SoftLink<eDialog>* links = few;
  if (count > std::size(few)) {
    many.resize(count);
    links = many.data();
  }
  for (size_t i = 0; i < count; ++i) links[i].Set(children_[i]);
  // Goes from the front child to the back and takes only those still alive and still here, as a
  // handler may have destroyed a sibling or given it another parent.
  for (size_t i = count; i-- > 0;) {
    if (eDialog* child = links[i].Get(); child && child->parent_ == this) child->Destroy();
  }
  for (eDialog* child : children_) child->parent_ = nullptr;
  children_.clear();
}

// The index counts in the list without the child and is capped at its end: in A, B, C, moving A to
// 1 gives B, A, C and moving it to 9 gives B, C, A. Unlike BringChildToFront, this calls no
// handler.
void eDialog::MoveChild(eDialog* child, size_t index) {
  const auto at = std::find(children_.begin(), children_.end(), child);
  if (at == children_.end()) return;
  children_.erase(at);
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())), child);
}

// Removing and adding again puts the child last and runs OnChildAdded and OnAttached once more, so
// a caller inside OnChildAdded needs a guard against recursion, as eDesktop has.
void eDialog::BringChildToFront(eDialog* child) {
  if (!child || child->parent_ != this) return;
  child->SetParent(nullptr);
  child->SetParent(this);
}

namespace {

eDialog* FindChildNamed(eDialog& dialog, std::string_view name) {
  if (name == "..") return dialog.GetParent();
  const std::vector<eDialog*>& children = dialog.GetChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->GetName() == name) return *it;
  }
  return nullptr;
}

}  // namespace

eDialog* eDialog::FindByPath(const std::string& path) {
  if (path.find('/') == std::string::npos) return FindChildNamed(*this, path);
  // A leading slash starts from the desktop whatever this dialog is, and a slash alone names the
  // desktop itself. Reading path[0] is valid because a slash was found.
  if (path[0] == '/') {
    eDialog* desktop = GUI::GetDesktop();
    if (!desktop || path.size() == 1) return desktop;
    return desktop->FindByPath(path.substr(1));
  }
  // The names are looked at in place, without copies.
  const std::string_view names = path;
  eDialog* found = this;
  size_t start = 0;
  while (found) {
    // For "../list" the first turn moves to the parent; the second finds no further slash, looks
    // up "list" there and ends. A name without a match leaves found null, which ends the loop too.
    const size_t slash = names.find('/', start);
    found = FindChildNamed(
        *found, names.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return found;
}

// Yields the deepest hit, trying front children first. The capture holder passes even when the
// point lies outside it. A dialog without kHitTestable returns null once its children miss, so the
// search goes on to the sibling behind it.
eDialog* eDialog::FindDialogAt(const tPoint2<int>& point) {
  if (GUI::GetMouseCapture() != this && !HitTest(point)) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const tPoint2<int>& at = (*it)->location_;
    const tPoint2<int> local(GUI::Saturated(int64_t{point.x} - at.x), GUI::Saturated(int64_t{point.y} - at.y));
    if (eDialog* found = (*it)->FindDialogAt(local)) return found;
  }
  return (flags2 & kHitTestable) ? this : nullptr;
}

// Summed in 64 bits (a chain of a few thousand ints cannot leave them) and
// saturated once at the end.
tPoint2<int> eDialog::ToScreen(const tPoint2<int>& point) const {
  int64_t x = point.x;
  int64_t y = point.y;
  for (const eDialog* p = this; p; p = p->parent_) {
    x += p->location_.x;
    y += p->location_.y;
  }
  return {GUI::Saturated(x), GUI::Saturated(y)};
}

// Undoes ToScreen as long as nothing saturates: for a dialog at 20 in a window at 100, screen x
// 150 becomes local x 30.
tPoint2<int> eDialog::ToLocal(const tPoint2<int>& point) const {
  int64_t x = point.x;
  int64_t y = point.y;
  for (const eDialog* p = this; p; p = p->parent_) {
    x -= p->location_.x;
    y -= p->location_.y;
  }
  return {GUI::Saturated(x), GUI::Saturated(y)};
}

bool eDialog::IsVisibleInChain() const {
  for (const eDialog* p = this; p; p = p->parent_) {
    if ((p->flags & kVisible) == 0) return false;
  }
  return true;
}

bool eDialog::IsEnabledInChain() const {
  for (const eDialog* p = this; p; p = p->parent_) {
    if ((p->flags & kEnabled) == 0) return false;
  }
  return true;
}

// The handler runs only on a real change and finds the new flag already set, on which
// OnVisibilityChanged relies when it asks IsVisibleInChain. SetEnabled keeps the same order for
// OnEnableChanged.
void eDialog::SetVisible(bool visible) {
  if (((flags & kVisible) != 0) == visible) return;
  flags = visible ? (flags | kVisible) : (flags & ~kVisible);
  OnVisibilityChanged();
}

void eDialog::SetEnabled(bool enabled) {
  if (((flags & kEnabled) != 0) == enabled) return;
  flags = enabled ? (flags | kEnabled) : (flags & ~kEnabled);
  OnEnableChanged();
}

// The flag changes first, because ReleaseSurfaceAndMark reads it to choose between buffered and
// live drawing.
void eDialog::SetBuffered(bool buffered) {
  if (((flags & kBuffered) != 0) == buffered) return;
  flags = buffered ? (flags | kBuffered) : (flags & ~kBuffered);
  ReleaseSurfaceAndMark();
}

void eDialog::SetFilled(bool filled) {
  if (((flags & kFill) != 0) == filled) return;
  flags = filled ? (flags | kFill) : (flags & ~kFill);
  OnStyleChanged();
}

void eDialog::Resize(int32_t width, int32_t height) {
  if (width != size_.x || height != size_.y) SetSize(width, height);
}

// Once OnMove has resolved a request, location_ holds plain coordinates, so asking for kCentre
// again counts as a change and centres anew, for instance after the parent was resized.
void eDialog::SetLocation(const tPoint2<int>& location) {
  if (location == location_) return;
  location_ = location;
  OnMove();
}

void eDialog::OffsetChildren(int32_t dx, int32_t dy) {
  for (size_t i = 0; i < children_.size(); ++i) {
    eDialog* child = children_[i];
    child->location_.x = GUI::Saturated(int64_t{child->location_.x} + dx);
    child->location_.y = GUI::Saturated(int64_t{child->location_.y} + dy);
    if (dx != 0 || dy != 0) child->OnMove();
  }
}

void eDialog::SetName(const std::string& name) {
  if (name == GetName()) return;
  name_ = name;
  OnNameChanged();
}

void eDialog::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  OnTextChanged();
}

void eDialog::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  OnHintChanged();
}

void eDialog::SetSkinner(GUI::eSkinner* skinner) {
  if (skinner == skinner_) return;
  skinner_ = skinner;
  OnSkinnerChanged();
}

const GUI::eSkinParameter* eDialog::GetSkinParameter(int32_t index) {
  if (flags & kOwnSkinner) {
    // Cleared meanwhile, so that an override may fall back to the ordinary
    // lookup on this same dialog without coming back here.
    flags &= ~kOwnSkinner;
    GUI::eSkinner& own = *this;
    const GUI::eSkinParameter* parameter = own.GetParameter(this, index);
    flags |= kOwnSkinner;
    return parameter;
  }
  GUI::eSkinner* skinner = skinner_ ? skinner_ : GetDefaultSkinner();
  return skinner->GetParameter(this, index);
}

const GUI::eSkinParameter* eDialog::GetDefaultSkinParameter(int32_t index) {
  return GetDefaultSkinner()->GetParameter(this, index);
}

namespace GUI {

// Lines up the children from first (null means from the start) up to but not including stop, each
// beside the one before: mode 0 to its left, 1 to its right, 2 above, 3 below. Starting at x 10 in
// mode 1, widths of 30 and 40 put three children at 10, 40 and 80.
void ArrangeChildren(eDialog& parent, int mode, const tPoint2<int>& position, eDialog* first, eDialog* stop) {
  // A copy, so that a move handler which reorders the children does not disturb the walk.
  const std::vector<eDialog*> children = parent.GetChildren();
  bool walking = first == nullptr;
  eDialog* previous = nullptr;
  for (eDialog* child : children) {
    if (child == stop) break;
    if (!walking) {
      if (child != first) continue;
      walking = true;
    }
    child->SetLocation(position);
    if (previous) {
      tPoint2<int> at = child->GetLocation();
      const tPoint2<int>& before = previous->GetLocation();
      if (mode == 0) at.x = before.x - child->GetSize().x;
      if (mode == 1) at.x = before.x + previous->GetSize().x;
      if (mode == 2) at.y = before.y - child->GetSize().y;
      if (mode == 3) at.y = before.y + previous->GetSize().y;
      child->SetLocation(at);
    }
    previous = child;
  }
}

}  // namespace GUI
