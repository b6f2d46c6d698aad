// The item of the vector tests: a breed with a name (stored as given), two
// properties and the switches a list may keep per item.
#pragma once

#include <string>

#include "dda/handlers.h"
#include "dda/server.h"

namespace DDATests {

class eBreed : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  // "note" is written only when it holds text.
  void DDA_Handle() override {
    DDA::Parameter<int>("speed", &speed);
    DDA::NonEmptyStringParameter("note", &note);
  }

  std::string name;
  int speed = 0;
  std::string note;
  bool enabled = true, marked = false, modified = false;
};

}  // namespace DDATests
