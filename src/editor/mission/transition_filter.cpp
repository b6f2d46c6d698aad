/*
 * Reads typed weights and mission ids, and runs the modal box that edits the filter of one
 * waypoint link. Open makes the box, Create fills its widgets from the link that FindLink gives,
 * and OnNotify reads them back on OK and hands the values to the owner waypoint. The box keeps the
 * owner and the target id, not a link pointer, so the link is searched for again at each use.
 */
#include "editor/mission/transition_filter.h"

#include <algorithm>
#include <limits>

#include "core/format.h"
#include "editor/history.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "mission/waypoints/waypoint.h"

namespace SceneEditor {

namespace {

// A number without sign: decimal, or hexadecimal after "0x"; false past
// `limit` or for anything else.
bool ReadNumber(const std::string& text, int64_t limit, int64_t& value) {
  // Digits must follow the prefix: a bare "0x" is taken as decimal and refused at its 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() <= start) return false;
  value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // The limit is tested after each digit, so value never exceeds it before the next
    // multiplication and cannot overflow with the limits used here. "0x1F" goes 1, then 1 * 16 +
    // 15 = 31; "65536" with limit 65535 passes at 6553 and is refused at the last digit.
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return false;
  }
  return true;
}

}  // namespace

bool ReadWeight(const std::string& text, int32_t& weight, std::string& error) {
  int64_t value = 0;
  if (!ReadNumber(text, std::numeric_limits<int32_t>::max(), value)) {
    error = (eFormat("weight '%1%' is not a number of 0 or more") << text).GetText();
    return false;
  }
  weight = static_cast<int32_t>(value);
  return true;
}

bool ReadMids(const std::string& text, std::vector<uint16_t>& mids, std::string& error) {
  std::vector<uint16_t> read;
  size_t at = 0;
  while (at <= text.size()) {
    // Only the blank separates, so a tab stays in its piece and is refused. "12  0x10" gives the
    // pieces "12", "" and "0x10", thus the ids 12 and 16; an empty text gives an empty list and
    // true.
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(at, end - at);
    // After the last piece this is text.size() + 1, which ends the loop.
    at = end + 1;
    if (piece.empty()) continue;
    int64_t value = 0;
    if (!ReadNumber(piece, 65535, value)) {
      error = (eFormat("MID '%1%' is not a number from 0 to 65535") << piece).GetText();
      return false;
    }
    read.push_back(static_cast<uint16_t>(value));
  }
  // Handed over only once every piece is good, so a refused text leaves the caller's list as it
  // was.
  mids = std::move(read);
  return true;
}

std::string MidsText(const std::vector<uint16_t>& mids) {
  std::string text;
  for (const uint16_t mid : mids) {
    if (!text.empty()) text += ' ';
    text += std::to_string(mid);
  }
  return text;
}

const Helper::eWaypointLink* FindLink(const Helper::eWaypoint* owner, const Helper::eRemapableId& target) {
  if (owner == nullptr) return nullptr;
  // The first link with this target wins. The result points into the owner's own links, so it must
  // not be kept past a change to them.
  const auto it = std::find_if(owner->GetLinks().begin(), owner->GetLinks().end(),
                               [&](const Helper::eWaypointLink& link) { return link.target == target; });
  return it == owner->GetLinks().end() ? nullptr : &*it;
}

eSE_TransitionFilter* eSE_TransitionFilter::Open(Helper::eWaypoint* owner, const Helper::eRemapableId& target) {
  // A box without parent goes on the desktop.
  auto* box = new eSE_TransitionFilter(owner, target);
  box->Create();
  return box;
}

eSE_TransitionFilter::eSE_TransitionFilter(Helper::eWaypoint* owner, const Helper::eRemapableId& target)
    : eDialogBox(true), owner_(owner), target_(target) {}

void eSE_TransitionFilter::Create() {
  eDialogBox::Create();
  SetTitle("Transition filter");
  const Helper::eWaypointLink* link = FindLink(owner_.Get(), target_);
  const Rect client = GetClientRect();
  const int32_t left = client.left + 5;
  inverse_ = GUI::CreateCheckbox(this, "Except filtered by", tPoint2<int>(left, client.top + 5));
  inverse_->SetName("inverse");
  inverse_->state = link && link->inverse ? eCheckbox::kChecked : eCheckbox::kUnchecked;
  inverse_->UpdateState();
  const int32_t midsTop = inverse_->GetLocation().y + inverse_->GetSize().y + 10;
  const auto labelled = [&](const char* label, const char* name, int32_t top, const std::string& text) {
    eStaticText* caption = GUI::CreateStaticText(this, label, tPoint2<int>(left, top));
    const int32_t x = left + 40;
    eInputLine* line = GUI::CreateInputLine(this, kWidth - 50, tPoint2<int>(x, top));
    (void)caption;
    line->SetName(name);
    line->SetText(text);
    return line;
  };
  mids_ = labelled("<x+>MID:", "mids", midsTop, link ? MidsText(link->mids) : std::string());
  tag_ = labelled("<x+>Tag:", "tag", midsTop + 25, link ? link->tag.GetText() : std::string());
  AddButtons(kButtonOk | kButtonCancel);
  Resize(kWidth, tag_->GetLocation().y + tag_->GetSize().y + 40);
  SetLocation(tPoint2<int>(kCentre, kCentre));
}

void eSE_TransitionFilter::OnNotify(eNotifyInfo& info) {
  if (info.command == kOk) {
    if (const Helper::eWaypointLink* link = FindLink(owner_.Get(), target_)) {
      std::vector<uint16_t> mids;
      std::string error;
      if (!ReadMids(mids_->GetCaption(), mids, error)) {
        // The box stays open for a corrected text.
        (void)GUI::ShowMessage(error);
        return;
      }
      const eTag tag(tag_->GetCaption());
      const bool inverse = inverse_->state == eCheckbox::kChecked;
      // Compared before the write, because mids is moved away there and link points at the values
      // being replaced.
      const bool changed = link->mids != mids || !(link->tag == tag) || link->inverse != inverse;
      // The filter is the mission's; no operation records it.
      if (owner_.Get()->SetLinkFilter(target_, std::move(mids), tag, inverse) && changed) {
        History::MarkChangedOutside(History::kKindMission);
      }
    }
  }
  eDialogBox::OnNotify(info);
}

}  // namespace SceneEditor
