// Requests: what a caller wants from a reflected object. A request is built
// on the caller's stack, pushed on the calling thread's context stack while
// the object's DDA_Handle runs, and read afterwards (was it handled, what did
// the property deliver). See dispatcher.h for how declarations answer it.
#pragma once

#include <cstdint>
#include <deque>
#include <typeinfo>

#include "core/shared_buffer.h"
#include "dda/path.h"
#include "dda/recycling_allocator.h"
#include "dda/value.h"

class eSDLReader;
class eSDLWriter;

namespace DDA {

// One entry of a property listing (the editor's view of an object): the
// property's path, its value (whose hints copy holds the property's hints)
// and its display text.
struct eListEntry {
  ePath path;
  eValue value;
  SharedBuffer text;
};

// Entries keep their addresses while the listing grows: a declaration's
// operation points into the entry it is filling. Its storage is kept for the
// next listing when it is freed.
using eListing = std::deque<eListEntry, eRecyclingAllocator<eListEntry>>;

// The first entry whose path agrees with `path` on the length of the shorter
// of the two (names byte for byte, indices only when both are 0 or more); an
// entry with an empty path agrees with every path. Null when none.
eListEntry* FindListEntry(eListing& listing, const ePath& path);

// Drops a display text (freeing it when on the heap) and leaves the
// slot holding the shared empty text.
inline void ReleaseText(SharedBuffer& slot) { slot.Assign(nullptr); }

class eRequest {
 public:
  // Mode word: the low 16 bits select the mode, the bits above are flags.
  enum eMode : uint32_t {
    Targeted = 0x0100,        // BeginGroup enters only the groups on the target path
    PropertyFamily = 0x0200,  // served by DeclareParameter
    ListingFamily = 0x0400,   // with PropertyFamily
    FunctionFamily = 0x0800,  // with 0x1000: reflected functions
    VectorFamily = 0x2000,
    EditorFamily = 0x4000,
    Handled = 0x10000,   // a declaration served the targeted request
    Echo = 0x20000,      // after a set, the value now held goes back into the request's value
    WantText = 0x40000,  // the handler also produces the value's display text
    // Unpack: only a declaration of the target's own name serves it; a
    // vector makes no item of it. Unpacking asks so first, so that a vector
    // declared before other properties of its group leaves their blocks to
    // them.
    DeclaredOnly = 0x80000,

    Get = 0x302,     // argument: eValue to fill
    Set = 0x303,     // argument: eValue to take
    Unpack = 0x304,  // argument: eSDLReader
    List = 0x602,    // listing: appended in declaration order
    Apply = 0x603,   // listing: each property takes its entry's value
    Pack = 0x605,    // argument: eSDLWriter
    IsModified = 0x200E,
    ClearModified = 0x200F,
  };

  // The position is empty (the root group); with push, the request becomes
  // the calling thread's current request at once.
  explicit eRequest(bool push = true);
  // Pops the request off the context stack (when it is on top).
  ~eRequest();
  eRequest(const eRequest&) = delete;
  eRequest& operator=(const eRequest&) = delete;

  uint32_t Mode() const { return mode & 0xFFFF; }
  bool Has(uint32_t bits) const { return (mode & bits) != 0; }
  bool IsHandled() const { return (mode & Handled) != 0; }
  void MarkHandled() { mode |= Handled; }
  // Whether a declaration of this name at the current position is the one a
  // targeted request names: the target is one component deeper than the
  // position and ends with the name (byte for byte); an unnamed declaration
  // is named by a target as deep as the position. Only the last component is
  // compared: BeginGroup has already kept the handler out of every group off
  // the target path. Indices and the target's group bit play no part.
  bool TargetsDeclaration(const char* name) const;

  eValue* Value() const { return static_cast<eValue*>(argument); }
  eSDLReader& Reader() const { return *static_cast<eSDLReader*>(argument); }
  eSDLWriter& Writer() const { return *static_cast<eSDLWriter*>(argument); }

  ePath position;  // the group path at which the handler currently declares
  uint32_t mode = 0;
  ePath target;                          // the path the path modes address
  eListing* listing = nullptr;           // the caller's listing (List, Apply)
  uint8_t result = 0;                    // the answer byte of IsModified
  void* argument = nullptr;              // value, reader or writer by mode
  SharedBuffer text;                     // the value's display text (WantText)
  const std::type_info* type = nullptr;  // the type the issuer expects; null: no check

 private:
  friend class eContexts;
  // Exceptions already propagating when the request was made: while more
  // propagate, its records are dropped without writing.
  int uncaught_ = 0;
};

}  // namespace DDA
