/*
 * Keeps a set of named flags as bits of one word, where a name's position in a shared registry is
 * its bit number. Register appends names and Find looks them up; the text and writer methods use
 * the same order to turn bits into names and back. Reordering the registry would change the
 * meaning of existing sets. DDA_Handle carries sets as text, so names are exchanged and not bit
 * numbers.
 */
#include "script/ables.h"

#include <typeinfo>

#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/bitset_with_names.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/value_list.h"
#include "dda/value_packing.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"

namespace Actor {

namespace {

// The registry, which starts with the ten names of the code in their order:
// made on first use, so nothing registered by a static initialiser of
// another file can come before them.
eTags& AblesRegistry() {
  static eTags names = [] {
    eTags start;
    for (const char* name : {"crew", "ally_crew", "any_crew", "repair", "talk", "select", "fight", "personage",
                             "recruit", "unmask"}) {
      start.Add(eTag(name));
    }
    return start;
  }();
  return names;
}

void ListAbles(DDA::eBrowseItems& list, intptr_t, int) {
  for (const eTag& name : AblesRegistry()) list.Add(name.GetText().c_str());
}

}  // namespace

// A known name returns its old index, so registering "crew" again gives 0. A new name takes the
// next position, which is 10 for the first one after the built-in ten.
int eAbles::Register(const eTag& name) {
  const int found = Find(name);
  if (found >= 0) return found;
  eTags& names = AblesRegistry();
  if (names.Size() >= static_cast<size_t>(kMaxFlags)) {
    Error::Raise("eTaggedFlags", 84, eFormat("Number of tagged flags overflow (%d is maximum)") << kMaxFlags);
  }
  names.Add(name);
  return static_cast<int>(names.Size()) - 1;
}

int eAbles::Find(const eTag& name) {
  const eTags& names = AblesRegistry();
  for (size_t i = 0; i < names.Size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

const eTags& eAbles::Names() { return AblesRegistry(); }

void eAbles::RestoreNamesForTests(const eTags& names) { AblesRegistry() = names; }

void eAbles::Set(int flag) {
  // The range test guards the shift and also lets callers pass the -1 of a failed Find, which then
  // sets nothing.
  if (flag >= 0 && flag < kMaxFlags) bits_ |= 1u << flag;
}

void eAbles::Clear(int flag) {
  if (flag >= 0 && flag < kMaxFlags) bits_ &= ~(1u << flag);
}

// Starts from bit 0 for a negative argument. With bits 1 and 4 set, -1 gives 1, 1 gives 4 and 4
// gives -1, which ends a loop.
int eAbles::NextSet(int after) const {
  for (int flag = after < 0 ? 0 : after + 1; flag < kMaxFlags; ++flag) {
    if (Test(flag)) return flag;
  }
  return -1;
}

// Writes names in registry order, with a minus for flags that only the prototype has. A set of
// crew and repair against a prototype of crew and talk gives "repair" and "-talk".
void eAbles::WriteDifferences(eSDLWriter& writer, const eAbles* prototype) const {
  const eTags& names = Names();
  for (size_t i = 0; i < names.Size(); ++i) {
    const int flag = static_cast<int>(i);
    const bool here = Test(flag);
    if (!prototype) {
      if (here) writer.WriteString(names[i].GetText());
    } else if (here && !prototype->Test(flag)) {
      writer.WriteString(names[i].GetText());
    } else if (!here && prototype->Test(flag)) {
      writer.WriteString("-" + names[i].GetText());
    }
  }
}

std::string eAbles::ToText(char separator) const {
  const eTags& names = Names();
  std::string text;
  for (int flag = NextSet(-1); flag >= 0; flag = NextSet(flag)) {
    // A bit beyond the registered names has no text and is skipped, so it is lost when the text is
    // read back.
    if (static_cast<size_t>(flag) >= names.Size()) continue;
    if (!text.empty()) text += separator;
    text += names[static_cast<size_t>(flag)].GetText();
  }
  return text;
}

void eAbles::FromText(const std::string& text) {
  bits_ = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    // Repeated spaces give empty pieces, which are skipped, and unknown names are dropped without
    // an error. "Crew  talk" sets bits 0 and 4.
    if (end > start) Set(Find(eTag(Platform::ToLowerCopy(text.substr(start, end - start)))));
    start = end + 1;
  }
}

// Returns true only for a Set, whether or not the flags changed; Unpack fills the set too but
// returns false.
bool eAbles::DDA_Handle(const char* name, eAbles& set, DDA::eParamHints hints) {
  hints.SetEditor(DDA::eParamHints::EditorSet).SetListCallback(&ListAbles, 0);
  const int code = DDA::DeclareParameter(name, &typeid(std::string), hints);
  DDA::eOperation* operation = DDA::CurrentOperation();
  const auto read = [&set, operation] {
    std::string text;
    DDA::UnpackBitsetText(operation->Reader(), text);
    set.FromText(text);
  };
  const auto write = [&set, operation] {
    const DDA::eFreshRecord fresh;
    DDA::PackString(operation->Writer(), set.ToText(' '), DDA::eParamHints());
  };
  switch (code) {
    case DDA::eOperation::Unpack:
      read();
      return false;
    case DDA::eOperation::Pack:
      write();
      return false;
    case DDA::eOperation::Get:
      if (operation->TakePack()) {
        write();
      } else {
        DDA::Parameter<std::string>::Get(set.ToText(' '));
      }
      return false;
    case DDA::eOperation::Set: {
      if (operation->TakeUnpack()) {
        read();
        return true;
      }
      // Starts from the current flags as text, so a parameter left untouched parses back to the
      // same named flags.
      std::string text = set.ToText(' ');
      DDA::Parameter<std::string>::Set(text);
      set.FromText(text);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace Actor
