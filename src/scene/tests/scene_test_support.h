// What the scene's tests share: a receiver that keeps the events of the ids
// it listens to, in order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/eventable.h"

namespace SceneTests {

class eEventLog : public eEventable {
 public:
  struct eEntry {
    int id;
    intptr_t param;
    std::string text;  // the std::string the data points at, when asked for
  };

  // Listens to the ids; `textData` reads each event's data as a
  // std::string pointer (null: no text).
  eEventLog(std::initializer_list<int> ids, bool textData = false) : textData_(textData) {
    for (int id : ids) Subscribe(id);
  }
  void HandleEvent(eEvent& event) override {
    eEntry entry{event.id, event.param, {}};
    if (textData_ && event.data != 0) entry.text = *reinterpret_cast<const std::string*>(event.data);
    entries.push_back(entry);
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const eEntry& entry : entries) ids.push_back(entry.id);
    return ids;
  }

  std::vector<eEntry> entries;

 private:
  bool textData_;
};

}  // namespace SceneTests
