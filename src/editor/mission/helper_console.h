// The helper processing console ("helper_processing_console"): the mission
// editor's search and replace over the mission logic. The property area
// edits the one search parameter set (kept for the program's life, so the
// values survive closing the console); "Start" runs a pass over the
// triggers, waypoints and named functions and lists every helper that
// matched ("alpha", "[waypoint]/alpha", "[function]/alpha"), or one message
// row, "Specify valid parameters!" or "No matches", which cannot be chosen.
// Choosing a row sends event 1074 with the row's text (a const char* in the
// event's data word) so the trigger manager shows that path; a pass ends
// with 1074 without one, so the trigger manager refreshes what a replace
// may have changed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/dda/server_box.h"

class eListbox;

namespace Helper::Processor {
class eParams;
}

namespace SceneEditor {

class eHelperProcessingConsole : public GUI::eDDAServerBox {
 public:
  static constexpr int32_t kCommandRowChosen = 9;
  static constexpr int32_t kExtraHeight = 200;
  static constexpr int32_t kListHeight = 180;
  static constexpr int32_t kRowHeight = 16;
  static constexpr const char* kInvalid = "Specify valid parameters!";
  static constexpr const char* kNoMatches = "No matches";

  // The parameters every console edits, made once and never freed.
  static Helper::Processor::eParams& Params();

  eHelperProcessingConsole();
  void Create() override;
  // 3 (Start) runs a pass and keeps the box open; 9 announces the chosen
  // row; the rest is the box's.
  void OnNotify(eNotifyInfo& info) override;

  // Commits the property editor's edits and fills the results.
  void RunPass();
  std::vector<std::string> Rows() const;

  eListbox* results = nullptr;

 private:
  void AddMessageRow(const char* text);
};

}  // namespace SceneEditor
