// The message history: every scenario message and talk shown in the
// mission so far, with who said it (a coloured name) and their portrait,
// for the interface's log. It is kept in saved games (block
// MessageHistory), emptied when a level is loaded and when a new world is
// set up (so a saved game without the block brings no old messages along),
// and grows as the mission commands "scenario" and "talk" add what they
// show.
//
// In a saved game each entry is a group of its index:
//
//   {MessageHistory
//       {message_0 {author "<c(green)>Sgt. Miller"} {portrait "/interface/scene/portrait/miller"} {text "Move!"}}
//       {message_1 {text "The bridge is ours."}}
//   }
//
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "dda/server.h"

class eEntity;

namespace Scene {

struct eMessageInfo {
  std::string text;
  std::string author;    // rich text: the speaker's name in a colour
  std::string portrait;  // a picture resource name
};

class eMessageHistory : public DDA::eServer, public std::vector<eMessageInfo> {
 public:
  // Sent to every subscriber when an entry is added.
  static constexpr int kEventHistoryChanged = 1077;

  const char* GetServerName() const override { return "message history"; }
  // For each entry i a group "message_<i>" with "author", "portrait" and
  // "text", each written only when not empty. Reading offers one more group
  // under the next index, which appends an entry, so entries come back in
  // their order.
  void DDA_Handle() override;

  // Appends the text; when the entity is a human its name, coloured green
  // for an ally of the current player and light red otherwise, is the
  // author and its portrait the portrait. Then event 1077.
  void Add(const std::string& text, const eEntity* entity);
};

// The one history.
eMessageHistory& MessageHistory();

}  // namespace Scene
