// The dispatcher: how one declaration routine per class serves every kind of
// access to its properties.
//
// The reflection layer keeps no tables of properties. A reflected object
// (eServer) has one routine, DDA_Handle, that declares its properties, groups
// and functions one after the other, in a fixed order:
//
//   void eVideoOptions::DDA_Handle() {
//     DDA::Parameter<int>("quality", &quality_);
//     if (DDA::BeginGroup("video")) {
//       DDA::Parameter<int>("full_screen", &fullScreen_);
//       DDA::Parameter<int>("vertical_sync", &verticalSync_);
//       DDA::EndGroup();
//     }
//   }
//
// Whoever wants something from the object builds a request (eRequest), makes
// it the calling thread's current request and runs DDA_Handle. Each
// declaration asks DeclareParameter whether the current request concerns it;
// the answer is an operation code in the thread's current operation record
// (eOperation) that the typed handler then carries out on its own field:
//
//   mode               who takes part                   code
//   0x302 get          the declaration the path names   1 deliver the value
//   0x303 set          the declaration the path names   2 take the value
//   0x304 unpack       the declaration the path names   4 read it from the reader
//   0x602 list         every declaration                1, into a new listing entry
//   0x603 apply list   declarations with an entry       2, from that entry
//   0x605 pack all     declarations with the write bit  8 write it to the writer
//
// Targeted requests (get, set, unpack) name one property by path. BeginGroup
// enters only the groups on that path, the name of a declaration is compared
// with the path's last component only (byte for byte: names are
// case-sensitive), and the first declaration that serves the request marks
// it handled, after which every later declaration answers 0 at once. So a
// declaration that is not concerned costs a few comparisons.
//
// Packing writes each property as a block "{name value...}" and each group
// as a block around its properties. The blocks of groups are opened lazily,
// by the first property inside them that is written, and closed when a later
// property lies outside them or the request ends; a group in which nothing
// is written leaves no trace. A property's own block stays open while its
// handler writes the value tokens and is closed by the next declaration (or
// the end of the request), so handlers only ever write values:
//
//   {quality 2}
//   {video
//       {full_screen 1}
//       {vertical_sync 0}
//   }
#pragma once

#include <cstdint>
#include <typeinfo>

#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "dda/path.h"
#include "dda/request.h"

namespace DDA {

// Declares one property to the current request and returns the operation
// code the declaring code must carry out (0, 1, 2, 4 or 8); the details are
// in the current operation. An empty name declares the value of the current
// group itself. Outside any request the answer is 0.
int DeclareParameter(const char* name, const std::type_info* type, const eParamHints& hints);

// True when the group is entered: the caller declares its contents and then
// calls EndGroup. False when the current request has no business inside it.
bool BeginGroup(const char* name);
// Leaves the group entered last.
void EndGroup();

// A block whose body the caller reads or writes itself: 4 when the body must
// now be read from the request's reader, 8 when it must be written to the
// request's writer (its name is written already and its end follows), 0
// otherwise. `write` says whether pack-all writes the block at all.
int DeclareBlock(const char* name, bool write);

// Inside an open group: an unnamed, never written, read-only entry that makes
// the group itself show in property listings. With keepEmptyName the entry
// still adds a path component.
void DeclareGroupItem(bool keepEmptyName);

}  // namespace DDA
