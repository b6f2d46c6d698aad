/*
 * Runs the editor mode in which waypoints are placed, selected, dragged, linked, copied and
 * pasted. Button presses only begin an action; the release decides, from the drag state, between a
 * click, a box selection and placing a new waypoint. The waypoints themselves live in the
 * eWaypoints collection, while selection_ holds the ones being worked on, and its order matters
 * because linking and route walking go by it. Placing, pasting and linking mark the mission as
 * changed here. A route preview is kept in legs_, recomputed while waypoints are moved and drawn
 * each frame.
 */
#include "editor/mission/waypoint_manager.h"

#include <algorithm>
#include <map>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/control/pick_point.h"
#include "editor/history.h"
#include "gui/clipboard.h"
#include "gui/device_state.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/resource.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "platform/counted_ref.h"
#include "render/layer_registry.h"
#include "view/line_mesh.h"

namespace SceneEditor {

namespace {

eSceneControl* CreateWaypointManager() { return new eWaypointManager(); }
const eSceneControl::eRegistration s_waypointManagerRegistration(eWaypointManager::kModeName, &CreateWaypointManager);

// PasteText accepts only blocks that open with this word and raises an error on another one.
constexpr const char* kClipboardBlock = "waypoints";

// The route preview's lines, drawn on the debug layer over the scene.
eLineMesh& RouteLines() {
  static tRef<eLineMesh> lines;
  // Made on first use and kept for later frames; kAdoptRef hands the new object's own reference to
  // the holder instead of adding a second.
  if (!lines) lines = tRef<eLineMesh>(new eLineMesh(eLineMesh::kMaxLines, Render::LAYER_DEBUG), kAdoptRef);
  return *lines;
}

// Links name their target rather than point at it, so the comparison is by name.
bool HasLinkTo(const Helper::eWaypoint& from, const Helper::eRemapableId& to) {
  return std::any_of(from.GetLinks().begin(), from.GetLinks().end(),
                     [&](const Helper::eWaypointLink& link) { return link.target == to; });
}

void AppendLink(Helper::eWaypoint& from, const Helper::eWaypoint& to) {
  Helper::eWaypointLink link;
  link.target = to.GetWaypointName();
  from.AddLink(link);
}

// Waypoints are the mission's; no operation records their edits.
void WaypointsChanged() { History::MarkChangedOutside(History::kKindMission); }

}  // namespace

eWaypointManager::eWaypointManager() = default;

eWaypointManager::~eWaypointManager() = default;

eBone* eWaypointManager::GetHeldModel() { return Helper::eWaypoints::Instance().GetView(); }

// Starts from the last ground point found, and remembers a new one only when the pick under the
// mouse succeeds.
Vec3 eWaypointManager::MouseGround() {
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  Vec3 ground = currentGround_;
  if (Scene::PickPoint(mouse, ground)) currentGround_ = ground;
  return ground;
}

void eWaypointManager::OnMouseMove(const tPoint2<int>& point) {
  eSceneEditor::OnMouseMove(point);
  // The preview follows waypoints being dragged.
  if (subState_ == kStatePressed || subState_ == kStateDragging) UpdateShowPath();
}

// Returns true only for the clipboard and delete keys it has carried out; Escape and the mouse
// buttons return false even though they act.
bool eWaypointManager::OnInputDown(const eInputEvent& event) {
  const uint32_t modifiers = GUI::GetKeyModifiers();
  const bool ctrl = (modifiers & kModCtrl) != 0;
  const bool shift = (modifiers & kModShift) != 0;
  switch (event.key) {
    case kKeyEscape:
      CancelHold();
      return false;
    case kKeyC:
      if (!ctrl) return false;
      Copy();
      return true;
    case kKeyV:
      if (!ctrl) return false;
      Paste();
      return true;
    case kKeyInsert:
      // Ctrl is tested first, so Ctrl+Shift+Insert copies and does not paste.
      if (ctrl) {
        Copy();
        return true;
      }
      if (shift) {
        Paste();
        return true;
      }
      return false;
    case kKeyDelete:
      // Shift+Delete cuts.
      if (shift) Copy();
      selection_.DeleteItems();
      return true;
    case kLeftButton:
      // A press during a running drag is ignored, which keeps the second mouse button from
      // starting another action.
      if (GetDragState() == 0) OnPress();
      return false;
    case kRightButton:
      if (GetDragState() != 0) return false;
      PressRightButton();
      return false;
    default:
      return false;
  }
}

bool eWaypointManager::OnInputUp(const eInputEvent& event) {
  if (event.key == kRightButton) {
    if (subState_ == kStatePressed) {
      // A right click without a drag: the selection's centre jumps there.
      Vec3 ground;
      tPoint2<int> mouse;
      GUI::GetMousePosition(mouse);
      if (Scene::PickPoint(mouse, ground)) selection_.Move(ground, 1);
      UpdateShowPath();
    }
    CancelHold();
    OnRelease();
  } else if (event.key == kLeftButton) {
    OnLeftRelease(event.modifiers);
    OnRelease();
  }
  return false;
}

// Drag state 2 is a finished box and 1 a plain click. Shift keeps the existing selection and adds
// to it; Ctrl then extends the result along the route.
void eWaypointManager::OnLeftRelease(uint32_t modifiers) {
  const bool ctrl = (modifiers & kModCtrl) != 0;
  const bool shift = (modifiers & kModShift) != 0;
  const auto routeFromLast = [&] {
    if (!ctrl || selection_.GetCount() == 0) return;
    // The walk starts at the last entry as it stands after the pick or box, so this must run after
    // the selection has been updated.
    SelectRoute(selection_.At(selection_.GetCount() - 1)->GetWaypointName(), true);
    selection_.Update();
  };
  if (GetDragState() == 2) {
    if (!shift) selection_.Clear();
    selection_.SelectInBox(GetDragBox());
    routeFromLast();
  } else if (GetDragState() == 1) {
    if (IsHolding()) {
      PlaceWaypoint();
      // While a model is held, a click places a waypoint and must not pick one as well.
      return;
    }
    if (!shift) selection_.Clear();
    selection_.PickAt(MouseGround());
    routeFromLast();
  }
}

void eWaypointManager::PlaceWaypoint() {
  Helper::eWaypoint* created = Helper::eWaypoints::Instance().Create();
  created->MoveTo(MouseGround());
  WaypointsChanged();
  // With nothing selected the new waypoint stays unselected, so automatic linking needs a selected
  // waypoint to begin from.
  if (!autolink || selection_.GetCount() == 0) return;
  // The new waypoint then becomes the whole selection, so clicks form a chain: with A selected,
  // placing B and then C gives A to B and B to C.
  AppendLink(*selection_.At(0), *created);
  selection_.Clear();
  selection_.Add(created);
  selection_.Update();
}

void eWaypointManager::OnFrame(Render::eContext& context) {
  eSceneEditor::OnFrame(context);
  Helper::eWaypoints::Instance().Draw(context);
  // Without a preview the line mesh is neither created nor flushed.
  if (legs_.empty()) return;
  eLineMesh& lines = RouteLines();
  DrawLegs(legs_, [&](const Vec3& from, const Vec3& to, uint32_t colour) { lines.AddLine(from, to, colour); });
  lines.Flush(context);
}

// --- Clipboard -------------------------------------------------------------------------------

std::string eWaypointManager::CopyText() {
  // An empty selection gives an empty text, and Copy then leaves the clipboard as it was.
  const std::vector<Helper::eWaypoint*> selected = selection_.GetWaypoints();
  if (selected.empty()) return std::string();
  IO::eMemoryStream memory(512);
  {
    eSDLWriter writer(memory);
    // The helper keywords are needed only for the block's name and are taken off again before the
    // waypoints are written.
    writer.PushKeywordList(Helper::HelperKeywords());
    writer.OpenBlock(Helper::kBlockWaypoints);
    writer.PopKeywordList();
    // One group name stands for the whole block, taken from the first selected waypoint. A
    // selection across several groups is therefore pasted into that one group.
    Helper::WriteName(selected.front()->GetGroup(), writer);
    writer << eSDLWriter::NewLine;
    for (const Helper::eWaypoint* waypoint : selected) {
      waypoint->WriteWaypoint(writer);
      writer << eSDLWriter::NewLine;
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    // The writer is closed and destroyed before the memory is read, so that the text is complete.
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void eWaypointManager::Copy() {
  const std::string text = CopyText();
  if (!text.empty()) GUI::CopyToClipboard(text);
}

void eWaypointManager::Paste() { (void)PasteText(GUI::PasteFromClipboard()); }

bool eWaypointManager::PasteText(std::string text) {
  // Longer text is cut at the limit before parsing.
  if (text.size() > kMaxPasteBytes) text.resize(kMaxPasteBytes);
  Helper::eWaypoints& collection = Helper::eWaypoints::Instance();
  // Passed to every load and applied to the links only after the last one, because a link may name
  // a waypoint that comes later in the text. If the copy of A is renamed B, pasted links to A then
  // lead to B.
  std::map<Helper::eRemapableId, Helper::eRemapableId> renames;
  std::vector<tRef<Helper::eWaypoint>> pasted;
  std::vector<Helper::eRemapableId> groups;
  bool ok = true;
  try {
    const Error::eQuietScope quiet;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      if (reader.GetIdent(true) != kClipboardBlock) ERROR_RAISE(eFormat("unexpected token"));
      Helper::eRemapableId group;
      if (reader.Peek(eSDLToken::String)) group = Helper::eRemapableId(reader.GetString());
      groups.push_back(group);
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        Helper::eWaypoint* waypoint = collection.LoadWaypoint(reader, &renames);
        // Recorded at once, before the rest of its block is read, so an error further on can still
        // take it out again.
        pasted.emplace_back(waypoint);
        waypoint->SetGroup(group);
        reader.ExpectBlockEnd();
      }
      reader.ExpectBlockEnd();
    }
    reader.Close();
  } catch (const Error::eCustom& error) {
    Error::Clear();
    std::string message = "Clipboard paste error: " + error.message;
    if (!error.location.empty()) message += " (" + error.location + ")";
    Core::eLogMessage(Core::eLogMessage::Error).Append(message + "\n");
    // A failed paste is undone as a whole: waypoints read before the error leave the collection
    // too, and the list is emptied so that the steps below find nothing.
    for (const tRef<Helper::eWaypoint>& waypoint : pasted) collection.Remove(waypoint.Get());
    pasted.clear();
    ok = false;
  }
  for (const Helper::eRemapableId& group : groups) {
    // Groups are added only after the whole text has been read, so a failed paste adds none.
    if (ok) collection.AddGroup(group);
  }
  // Taken before the selection is cleared; it is the start of the automatic link made further
  // down.
  Helper::eWaypoint* last = selection_.GetCount() > 0 ? selection_.At(selection_.GetCount() - 1) : nullptr;
  // Held by a soft link: the pasted waypoints may not outlive it in a way
  // the remembered pointer could miss.
  const SoftLink<Helper::eWaypoint> previous(last);
  selection_.Clear();
  Vec3 sum = Vec3::Zero;
  for (const tRef<Helper::eWaypoint>& waypoint : pasted) {
    waypoint->RemapLinks(renames);
    const Vec3& at = waypoint->GetPosition();
    sum = Vec3(sum.x + at.x, sum.y + at.y, sum.z + at.z);
    selection_.Add(waypoint.Get());
  }
  const int count = selection_.GetCount();
  // Reached with nothing pasted, after an error or a text without waypoints: the earlier selection
  // is already cleared, but the mission is not marked as changed.
  if (count == 0) return ok;
  WaypointsChanged();
  const Vec3 centre(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count),
                    sum.z / static_cast<float>(count));
  const Vec3 ground = MouseGround();
  for (int i = 0; i < count; ++i) {
    const Vec3 at = selection_.GetPosition(i);
    // Moves the pasted set so that its centre lies under the mouse and the spacing is kept. With x
    // at 10 and 20 the centre is 15; a mouse at 100 puts them at 95 and 105.
    selection_.SetPosition(i, Vec3(ground.x + at.x - centre.x, ground.y + at.y - centre.y, ground.z + at.z - centre.z));
  }
  // Only the first pasted waypoint is linked to; links among the others come from the text.
  if (autolink && previous) AppendLink(*previous.Get(), *selection_.At(0));
  // The pasted waypoints follow the mouse until the next release.
  SetDragState(kDragPressOnly);
  SetState(kStatePressed);
  grabPoint_ = ground;
  selection_.Update();
  return ok;
}

// --- Links and routes ------------------------------------------------------------------------

void eWaypointManager::Link(bool link) {
  const std::vector<Helper::eWaypoint*> selected = selection_.GetWaypoints();
  bool changed = false;
  if (link) {
    // Links neighbours in selection order, without closing the ring: A, B, C gives A to B and B to
    // C. Writing the test as i + 1 keeps an empty selection from wrapping below zero, and existing
    // links are not doubled.
    for (size_t i = 0; i + 1 < selected.size(); ++i) {
      if (HasLinkTo(*selected[i], selected[i + 1]->GetWaypointName())) continue;
      AppendLink(*selected[i], *selected[i + 1]);
      changed = true;
    }
  } else {
    for (Helper::eWaypoint* a : selected) {
      const size_t before = a->GetLinks().size();
      // Each selected waypoint is checked against every other and itself, so links go in both
      // directions whatever the order. Links to waypoints outside the selection stay.
      for (const Helper::eWaypoint* b : selected) {
        a->RemoveLinksIf([&](const Helper::eWaypointLink& each) { return each.target == b->GetWaypointName(); });
      }
      // Comparing the number of links before and after shows whether anything was removed, so
      // unlinking unlinked waypoints leaves the mission unmarked.
      changed = changed || a->GetLinks().size() != before;
    }
  }
  if (changed) WaypointsChanged();
}

void eWaypointManager::SelectRoute(const Helper::eRemapableId& name, bool isStart) {
  // One mark per collection slot for the whole walk: a route may hold every
  // waypoint of the mission.
  const Helper::eWaypoints& collection = Helper::eWaypoints::Instance();
  std::vector<char> selected(collection.GetSlotCount(), 0);
  for (const Helper::eWaypoint* waypoint : selection_.GetWaypoints()) {
    // Waypoints already selected are marked beforehand so that the walk knows of them; a negative
    // slot has no place in the marks and is skipped.
    if (waypoint->GetSlot() >= 0) selected[static_cast<size_t>(waypoint->GetSlot())] = 1;
  }
  selection_.reserve(collection.GetSlotCount());
  WalkRoute(name, isStart, selected, [&](Helper::eWaypoint* waypoint) { selection_.AddNew(waypoint); });
}

void eWaypointManager::UpdateShowPath() {
  legs_.clear();
  // Works from the waypoints' present positions, so it has to be called again after a move; the
  // right click and the mouse move above do so.
  legs_ = ComputePreview(showPath_, unitId_);
}

}  // namespace SceneEditor
