// The dialog: the base of every window and control of the program (the
// desktop, editor windows and tool bars, in-game panels, menu pages, the
// console, every widget). Dialogs form one retained tree rooted in the
// desktop; a dialog owns its children, draws them in list order (the last on
// top) and hit-tests them backwards.
//
// Controls never call their owners. A control raises a small notify code (3
// is the main action of every control); its event table maps codes, keys,
// mouse messages and global events to integer commands that arrive in the
// target's OnNotify. Table targets are weak: a target destroyed first is
// skipped.
//
// Lifetime and re-entrancy. A dialog ends only through Destroy. While any
// handler of the dialog or of one of its descendants runs (the dialog is on
// the dispatch stack, dispatch_stack.h), Destroy detaches it at once and
// queues event 100 for it; the next flush of the GUI event queue deletes it,
// when no handler runs any more. So a button may destroy the window it
// sits in from its own click. Detach clears the program-wide pointers
// (focus, capture, hover, the modal list) in order with their handlers; the
// destructor clears whatever still names the dialog without calling any.
//
// Buffered dialogs (flag kBuffered) draw their cached parts (those with
// flags2 kCached) into a surface of their own and show it while it is
// valid; live parts are drawn over it every frame. Invalidation climbs to
// the first ancestor that is already invalid.
//
// Everything here belongs to the main thread; only Paint runs where the core
// renders a frame, which never overlaps input or a flush.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/rect.h"
#include "core/soft_link.h"
#include "dda/recycling_allocator.h"
#include "dda/server.h"
#include "device/input_event.h"
#include "gui/skinner.h"
#include "platform/counted_ref.h"

class eSprite;

namespace GUI {
class eDrawContext;
}

class eDialog : public eEventable, public SoftLinkable, public GUI::eSkinner, public DDA::eServer {
 public:
  using eInputEvent = Device::Input::eInputEvent;

  // --- flags ---------------------------------------------------------------------
  static constexpr uint32_t kValid = 0x1;  // the rendering is up to date
  static constexpr uint32_t kVisible = 0x2;
  static constexpr uint32_t kEnabled = 0x4;        // a disabled dialog swallows mouse messages and takes no keys
  static constexpr uint32_t kModal = 0x8;          // input is limited to the subtree
  static constexpr uint32_t kNotifyOff = 0x10;     // raised codes are not dispatched
  static constexpr uint32_t kBuffered = 0x20;      // renders into a surface of its own
  static constexpr uint32_t kAlphaSurface = 0x40;  // the surface is made with the flags 0x130040
  static constexpr uint32_t kFill = 0x80;          // the face colour (parameter 0) fills the dialog
  static constexpr uint32_t kFrame = 0x100;        // a frame in the frame colour (parameter 1)
  static constexpr uint32_t kDragSource = 0x200;   // the source of the current drag
  static constexpr uint32_t kDragTarget = 0x400;   // the target under the current drag
  static constexpr uint32_t kMouseBindings = 0x800;
  static constexpr uint32_t kModalKeepsInput = 0x1000;  // becoming modal flushes no input
  static constexpr uint32_t kOwnSkinner = 0x2000;       // the dialog's own skinner answers first
  static constexpr uint32_t kDestroyPending = 0x4000;
  static constexpr uint32_t kPooledSurface = 0x8000;

  // --- flags2 --------------------------------------------------------------------
  static constexpr uint16_t kFocusable = 0x1;
  static constexpr uint16_t kTakesRepeats = 0x2;  // auto-repeated presses reach keys and bindings
  static constexpr uint16_t kHitTestable = 0x4;   // FindDialogAt may answer the dialog itself
  static constexpr uint16_t kDragStart = 0x8;     // a left press starts a drag candidate
  static constexpr uint16_t kWheelReceiver = 0x10;
  static constexpr uint16_t kCached = 0x20;   // drawn in the buffer-filling pass
  static constexpr uint16_t kMayPool = 0x40;  // a small surface may come from the pool
  static constexpr uint16_t kSnap = 0x80;
  static constexpr uint16_t kHintOnDemand = 0x100;  // an empty hint is asked of the mapped targets

  // Special location values, resolved by OnMove against the parent.
  static constexpr int32_t kCentre = 0x10000000;
  static constexpr int32_t kFarEdge = 0x10000001;

  // Event-table kinds.
  enum eKind : int32_t { kKeyBinding = 0, kNotifyMapping = 1, kMouseBinding = 2, kEventMapping = 3 };

  // One entry of the event table.
  struct eBinding {
    int32_t code = 0;  // key code; notify code (negative: every code); mouse mask << 16; event id
    int32_t command = 0;
    int32_t kind = kKeyBinding;
    SoftLink<eDialog> target;  // whose OnNotify receives the command; a destroyed one is skipped
    int32_t data = 0;
  };

  // What reaches OnNotify.
  struct eNotifyInfo {
    int32_t code = 0;  // the raised code, the key code, the packed mouse word or the event id
    int32_t command = 0;
    int32_t kind = kNotifyMapping;  // 1 notify and event paths, 2 mouse bindings, 0 key bindings
    eDialog* source = nullptr;      // the dialog that raised it
    // SendNotify's argument; GetHint's out string (a std::string*); the
    // event of an event mapping (an eEvent*).
    void* data = nullptr;
  };

  // The event table: its blocks recycled as the dialogs' own.
  using tBindings = std::vector<eBinding, DDA::eRecyclingAllocator<eBinding>>;

  eDialog();
  ~eDialog() override;
  eDialog(const eDialog&) = delete;
  eDialog& operator=(const eDialog&) = delete;

  // Dialogs are made and destroyed by the thousand (the rows of a large
  // list with their check boxes, every time it is opened): their blocks
  // are recycled (dda/recycling_allocator.h) rather than handed back to the
  // heap, which gives the pages of a large list closed back to the system
  // for the next one to fault in again.
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size) noexcept;

  // --- Virtual operations, in this order; derived classes add theirs after ---
  // Event 100 destroys, 101 raises the code of the event's data word, others
  // go to the event mappings of their id.
  void HandleEvent(eEvent& event) override;
  void OnTimer(int key) override;
  virtual void Invalidate();
  virtual void OnVisibilityChanged();
  virtual void OnEnableChanged();
  virtual void OnModalChanged();
  virtual void ReleaseSurfaceAndMark();
  virtual void ReleaseSurface();
  virtual void OnStyleChanged();
  virtual void OnSkinnerChanged();
  virtual void OnNameChanged();
  virtual void OnTextChanged();
  virtual void OnMove();
  virtual void OnSize();
  virtual void SetSize(int32_t width, int32_t height);
  virtual void OnHintChanged();
  virtual void Create();
  virtual tPoint2<int> GetPreferredSize();
  virtual bool HitTest(const tPoint2<int>& point);
  virtual void Paint(GUI::eDrawContext& context, int pass);
  virtual int OnDrag(int phase);
  virtual void BeginDrag(int32_t button, const tPoint2<int>& start);
  virtual void OnNotify(eNotifyInfo& info);
  virtual void OnMouseMove(const eInputEvent& message);
  virtual void OnMouseEnter(const eInputEvent& message);
  virtual void OnMouseLeave(const eInputEvent& message);
  virtual bool OnInput(eInputEvent& message);
  virtual bool OnMouseDown(const eInputEvent& message);
  virtual bool OnMouseUp(const eInputEvent& message);
  virtual void DrawContent(GUI::eDrawContext& context);
  virtual void OnChildAdded(eDialog* child);
  virtual void OnAttached(eDialog* parent);
  virtual void OnLeftRelease(const eInputEvent& message);
  virtual void OnLeftPress(const eInputEvent& message);
  virtual void OnRightRelease(const eInputEvent& message);
  virtual void OnRightPress(const eInputEvent& message);
  virtual void OnFocusChanged();
  virtual void OnWheel(int32_t steps);
  virtual void GetHint(std::string& out);
  virtual bool UpdateCursor();
  virtual void Detach();
  virtual void OnValidate();
  virtual GUI::eSkinner* GetDefaultSkinner();
  // Shows a buffered dialog's valid buffer at the dialog's place: the whole
  // sprite. A dialog that keeps its picture in the buffer in another order
  // shows it in pieces.
  virtual void ShowBuffer(GUI::eDrawContext& context, eSprite& buffer);

  // "dialog: " and the name.
  const char* GetServerName() const override;

  // --- Construction and the tree -----------------------------------------------------
  void Destroy();
  void SetParent(eDialog* parent);
  eDialog* GetParent() const { return parent_; }
  eDialog* GetChild(int index) const;
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  const std::vector<eDialog*>& GetChildren() const { return children_; }
  void DestroyChildren();
  // Detaches the child and appends it again: drawn last, hit first.
  void BringChildToFront(eDialog* child);
  eDialog* FindByPath(const std::string& path);
  eDialog* FindDialogAt(const tPoint2<int>& point);
  // The point plus (minus) the locations of the dialog and its ancestors,
  // saturated at the reach of the coordinates (gui/coordinates.h).
  tPoint2<int> ToScreen(const tPoint2<int>& point) const;
  tPoint2<int> ToLocal(const tPoint2<int>& point) const;
  bool IsVisibleInChain() const;
  bool IsEnabledInChain() const;
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  void SetBuffered(bool buffered);
  // Sets or clears the fill flag, then OnStyleChanged when it changed.
  void SetFilled(bool filled);
  void Resize(int32_t width, int32_t height);
  void SetLocation(const tPoint2<int>& location);
  void OffsetChildren(int32_t dx, int32_t dy);

  // Until set, the dialog's address in lower-case hexadecimal.
  const std::string& GetName() const {
    if (!named_) NameByAddress();
    return name_;
  }
  void SetName(const std::string& name);
  // The caption of text-bearing controls. (GetText is another name of
  // GetHint, and DDA's GetText is the server's text: neither is this.)
  const std::string& GetCaption() const { return text_; }
  void SetText(const std::string& text);
  const std::string& GetHintText() const { return hint_; }
  void SetHint(const std::string& hint);
  const tPoint2<int>& GetLocation() const { return location_; }
  // Stores the location without OnMove (creators call OnMove once placed).
  void PlaceAt(const tPoint2<int>& location) { location_ = location; }
  const tPoint2<int>& GetSize() const { return size_; }

  // --- Skin parameters ------------------------------------------------------------------
  GUI::eSkinner* GetSkinner() const { return skinner_; }
  // Sets the skinner, then OnSkinnerChanged when it changed.
  void SetSkinner(GUI::eSkinner* skinner);
  const GUI::eSkinParameter* GetSkinParameter(int32_t index);
  const GUI::eSkinParameter* GetDefaultSkinParameter(int32_t index);
  // The four keys of every dialog: 0 "dialog/face_color", 1
  // "dialog/frame_color", 2 "dialog/text_style", 3 "dialog/frame_size".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  // --- Event table and notification -------------------------------------------------------
  // Warns and adds nothing when the table maps the code to the same
  // command of the same target already.
  void MapNotify(eDialog* target, int32_t code, int32_t command);
  // MapNotify for a dialog that cannot hold the mapping yet (one just made
  // by its owner, which maps each code once): added without looking
  // through the table for it, which the thousands of rows of a list filled
  // afresh would each do for every mapping they get.
  void MapNewNotify(eDialog* target, int32_t code, int32_t command);
  void MapMouse(eDialog* target, int32_t command, uint32_t mask);
  void MapEvent(int32_t eventId, int32_t command);
  void BindKey(uint32_t keyCode, int32_t command, eDialog* target);
  void UnbindKey(uint32_t keyCode);
  void RaiseNotify(int32_t code);
  void DispatchNotify(eNotifyInfo& info);
  void SendNotify(int32_t command, void* data);
  void PostEvent(const eEvent& event);
  // Unless a context menu is pending: raises 7, so the owner adds its
  // entries, then shows the pending menu.
  void OpenContextMenu();
  const tBindings& GetBindings() const { return bindings_; }

  // --- Input (called by the desktop) ---------------------------------------------------------
  bool HandleKey(const eInputEvent& message);
  bool MatchKeyBind(const eInputEvent& message);
  // Forgets the drag candidate.
  void CancelDrag();

  // --- Painting ---------------------------------------------------------------------------------
  void DrawSelf(GUI::eDrawContext& context, int pass);
  void DrawChildren(GUI::eDrawContext& context, int pass);
  eSprite* EnsureSurface();
  void CreateSurface(const tPoint2<int>& size, uint32_t creationFlags);
  void FreeSurface();
  bool IsContentValid();
  eSprite* GetSurface() const { return surface_.Get(); }
  // Clears the valid flag and invalidates upwards.
  void MarkInvalid();

  uint32_t flags = kVisible | kEnabled;
  uint16_t flags2 = kHitTestable | kMayPool;

 protected:
  // Moves a child to the index among the children (clamped to the last),
  // without notice: for a dialog that makes a part it put off where the
  // part would have stood.
  void MoveChild(eDialog* child, size_t index);

 private:
  void AddChild(eDialog* child);
  void RemoveChild(eDialog* child);
  // Hidden or disabled (itself or an ancestor), the capture holder lets go
  // of the mouse and of its drag candidate: a dialog that takes no mouse
  // messages would otherwise receive, and swallow, every later click.
  void LetGoOfMouse();

  // Writes the name a dialog has until one is set.
  void NameByAddress() const;

  mutable std::string name_;
  std::string text_;
  tPoint2<int> location_;
  tPoint2<int> size_;
  std::string hint_;
  tBindings bindings_;
  // The codes an entry of the table may answer in DispatchNotify: the bit of
  // each entry's code modulo 64, every bit for an entry of every code; key
  // bindings, which never answer there, set none. Bits are never cleared
  // (only key bindings are ever removed): a clear bit means no entry
  // answers the code, and a large list raising a code nobody maps for each
  // row it adds skips the walk over its table.
  uint64_t answeredCodes_ = 0;
  std::vector<eDialog*> children_;
  eDialog* parent_ = nullptr;
  tRef<eSprite> surface_;
  GUI::eSkinner* skinner_ = nullptr;
  mutable std::string serverName_;
  mutable bool named_ = false;
};

namespace GUI {

// The drag candidate of a dialog is forgotten (its destructor).
void ForgetDragCandidate(const eDialog* dialog);

// Places the children from `first` (or the first) up to `stop` (or the end):
// each at `position`, then each after the first next to the one before it:
// mode 0 leftwards, 1 rightwards, 2 upwards, 3 downwards.
void ArrangeChildren(eDialog& parent, int mode, const tPoint2<int>& position, eDialog* first, eDialog* stop);

}  // namespace GUI
