// eString: a text property that is usually empty (a portrait or icon name, a
// note). Its storage is a SharedBuffer, so an empty eString points to the
// program-wide empty block and a short one is held in place: neither takes a
// heap block. It is a type of its own
// so that the reflection layer tells it apart from std::string.
#pragma once

#include "core/shared_buffer.h"

class eString : public SharedBuffer {
 public:
  eString() = default;
  explicit eString(const char* text) : SharedBuffer(text) {}
};
