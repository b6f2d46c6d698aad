// Object identifiers (a player byte, an actor number; core/object_id.h) as
// reflected values. A property of an identifier type travels, is written and
// is shown as the identifier's one-based number, 0 meaning none: that is how
// players are numbered in pickers, data files and paths ("mine/miner" 1 is
// player 0). Reading a number that the type cannot hold gives none, never
// another object's identifier.
//
//   in a DDA::eValue   a 32-bit one-based number, typed as the identifier type
//   text data          the number as an integer
//   display text       the number, or its value-list entry (a player's name)
//                      when the hints bind it to a list (DDA::IntToText)
//
// The player identifier eObjectId<unsigned char, 255, 0> and the actor
// identifier eObjectId<unsigned short, 0, 0> are registered with the type
// registry; the owner of another identifier type registers it with
// DDA::RegisterType and the two converters below.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "core/object_id.h"
#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "core/thread_storage.h"
#include "dda/handlers.h"
#include "dda/value.h"
#include "dda/value_text.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

template <class T, T kNone, T kBase>
struct eValueTraits<eObjectId<T, kNone, kBase>> {
  using eId = eObjectId<T, kNone, kBase>;

  static void Store(eValue& value, const eId& id) {
    const int32_t number = id.GetOneBased();
    value.Assign(&number, &typeid(eId), sizeof(number));
  }
  // A value of another type leaves the identifier as it was.
  static void Take(const eValue& value, eId& id) {
    int32_t number = 0;
    if (value.Unpack(&number, &typeid(eId), sizeof(number))) id.SetOneBased(number);
  }
  static void Read(eSDLReader& reader, eId& id, const eParamHints&) { id.SetOneBased(reader.GetInt()); }
  static void Write(eSDLWriter& writer, const eId& id, const eParamHints&) {
    writer.Stream().WriteInt(id.GetOneBased());
  }
  static void Text(const eId& id, SharedBuffer* slot, const eParamHints& hints) {
    IntToText(id.GetOneBased(), slot, hints);
  }
};

// The registry's converters of an identifier type. From text: a decimal or
// "0x" number, kept only when it names an identifier the type can hold
// (else 0, none). To text: as the display text above, in a text slot of the
// converter per thread, valid until it runs again on the same thread.
template <class eId>
void ObjectIdFromString(eValue& value, const char* text) {
  int number = 0;
  eId id;
  id.SetOneBased(Core::StringToInt(number, text));
  eValueTraits<eId>::Store(value, id);
}

template <class eId>
const char* ObjectIdToString(const eValue& value) {
  struct eSlot {
    SharedBuffer text;
  };
  int32_t number = 0;
  value.Unpack(&number, &typeid(eId), sizeof(number));
  SharedBuffer* slot = &eThreadStorage<eSlot>::Get()->text;
  IntToText(number, slot, value.hints);
  return slot->c_str();
}

}  // namespace DDA
