// Editing one waypoint link: the filter box "Transition filter" (inverse,
// the unit mission ids, the unit tag) and the readers of what the designer
// types for a weight and for the mission ids.
//
// The box holds its link by the owner waypoint (a soft link) and the
// target's name, so a link removed or a waypoint deleted while it is open
// leaves nothing to write: OK then changes nothing. Typed numbers are
// checked before anything changes; a refused text is named in a message
// box and the link keeps its values.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "gui/widgets/dialog_box.h"
#include "mission/remapable_id.h"
#include "mission/waypoints/waypoint.h"

class eCheckbox;
class eInputLine;

namespace SceneEditor {

// A weight: decimal, or hexadecimal after "0x"; no sign. False for any
// other text (empty included), with the message to show.
bool ReadWeight(const std::string& text, int32_t& weight, std::string& error);
// Mission ids separated by blanks (empty pieces skipped), each a number from
// 0 to 65535 (decimal, or hexadecimal after "0x"). False for any other
// piece, with the message to show.
bool ReadMids(const std::string& text, std::vector<uint16_t>& mids, std::string& error);
// The mission ids as the box shows them: decimal, joined by single blanks.
std::string MidsText(const std::vector<uint16_t>& mids);
// The link of the owner to the target, or null.
const Helper::eWaypointLink* FindLink(const Helper::eWaypoint* owner, const Helper::eRemapableId& target);

class eSE_TransitionFilter : public eDialogBox {
 public:
  static constexpr int32_t kWidth = 160;

  // Made, laid out and shown at once, as a modal child of the desktop.
  static eSE_TransitionFilter* Open(Helper::eWaypoint* owner, const Helper::eRemapableId& target);

  eSE_TransitionFilter(Helper::eWaypoint* owner, const Helper::eRemapableId& target);

  void Create() override;
  // OK writes the link (when it is still there and the texts are good);
  // Cancel leaves it.
  void OnNotify(eNotifyInfo& info) override;

  eCheckbox* GetInverse() const { return inverse_; }
  eInputLine* GetMids() const { return mids_; }
  eInputLine* GetTag() const { return tag_; }

 private:
  SoftLink<Helper::eWaypoint> owner_;
  Helper::eRemapableId target_;
  eCheckbox* inverse_ = nullptr;
  eInputLine* mids_ = nullptr;
  eInputLine* tag_ = nullptr;
};

}  // namespace SceneEditor
