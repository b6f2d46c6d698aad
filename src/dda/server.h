// Reflected servers: the base of every object whose properties are edited in
// property windows, saved to and loaded from data files, copied, or reached
// by a path ("video/full_screen"). A server stores no table of properties; it
// declares them in DDA_Handle (see dispatcher.h), and every service here
// builds a request, runs DDA_Handle under it and reads what it recorded.
//
// What a derived class does: override DDA_Handle and declare each property
// through the parameter handlers (handlers.h), groups with BeginGroup and
// EndGroup; call the base class's DDA_Handle where the base has properties of
// its own. The order of declarations is the order in which properties are
// written and listed. GetServerName and GetText may be overridden for the
// name and the one-line summary that property browsers show.
//
// Text form: each written property is a block "{name value...}"; a group,
// a nested server or a vector is a block whose body is again a sequence of
// blocks, after the group's own value where it declares one ("{video 3
// {full_screen 1}}"). Loading tolerates files of other versions: a block nobody declares
// is skipped with the warning "Property \"...\" is obsolete", tokens left in a
// property's block are skipped with "Unreaded data detected in value of
// property \"...\"", and loading goes on.
//
// Reading a server recurses once for every block inside another (groups,
// nested servers, vector items such as the statements of a program), so
// the blocks a thread reads through servers nest at most kMaxPropertyDepth
// deep: one deeper is the fatal error "Property blocks are nested more than
// <bound> deep", naming the file and line, rather than a stack overflow.
#pragma once

#include <string_view>
#include <typeinfo>

#include "dda/path.h"
#include "dda/request.h"

class SharedBuffer;
class eSDLReader;
class eSDLWriter;

namespace DDA {

// How deep the blocks read through servers may nest; far deeper than any
// data the game or its editors write, and far shallower than the stack.
inline constexpr int kMaxPropertyDepth = 256;

class eOperation;
class eValue;

class eServer {
 public:
  // Forgets the server's modified mark (IsModified), so that a later server
  // at the same address starts unmodified.
  virtual ~eServer();

  // The class's display name, quoted in messages ("DDA server" here).
  virtual const char* GetServerName() const { return "DDA server"; }
  // Declares every property, group and function to the current request. The
  // base declares nothing.
  virtual void DDA_Handle() {}
  // The one-line summary shown in property browsers; the base writes
  // nothing.
  virtual void GetText(SharedBuffer& text, eOperation* operation) {
    (void)text;
    (void)operation;
  }
};

// Each returns whether a declaration handled the request (found).

// The property's current value, stored into `value` as `type`; a declared
// type other than `type` is the fatal "get property" mismatch (null: no
// check).
bool Get(eServer& server, const ePath& path, eValue& value, const std::type_info* type);
// The property takes `value`; mismatch: "set property". A set that is found
// marks the server modified (IsModified).
bool Set(eServer& server, const ePath& path, const eValue& value, const std::type_info* type);
// Set with the entry's path and value.
bool SetEntry(eServer& server, eListEntry& entry, const std::type_info* type);
// After an edit: the property takes the entry's value, without a type check,
// and the value it now holds is echoed back into the entry's value. Found:
// the server is marked modified.
bool SetFromEditor(eServer& server, eListEntry& entry);

// Writes every property whose hints carry the write bit.
void Pack(eServer& server, eSDLWriter& writer);
// Reads the property blocks at the reader's position into the server.
void Unpack(eServer& server, eSDLReader& reader);
// The value at the reader's position (or the blocks below it) for the path,
// then the blocks that follow as sub-paths.
void UnpackBlocks(eServer& server, eSDLReader& reader, const ePath& path);
// The value tokens of the path's property, or of its group for handlers that
// take a whole group; unknown paths are warned about and skipped.
void UnpackValue(eServer& server, eSDLReader& reader, const ePath& path);
// One property (group = false) or group value (true) from the reader.
bool UnpackProperty(eServer& server, eSDLReader& reader, const ePath& path, bool group);

// For a class that reads its own property blocks the way Unpack reads them,
// without a request per block (a model whose layout it knows): the pieces of
// Unpack's block loop, so that the nesting bound, the errors and the
// warnings stay those of Unpack.
//
// The nesting bound: one more block read through servers for as long as it
// lives ("Property blocks are nested more than <bound> deep" beyond it).
class eUnpackDepth {
 public:
  eUnpackDepth();
  ~eUnpackDepth();
  eUnpackDepth(const eUnpackDepth&) = delete;
  eUnpackDepth& operator=(const eUnpackDepth&) = delete;
};
// The name token of a property block whose '{' was just read, valid until
// the next read; "unexpected token" when it is no name.
std::string_view ReadBlockName(eSDLReader& reader);
// Tokens left in the block of the path before its end: warned about
// ("Unreaded data detected in value of property ...") and skipped, the end
// left to be read.
void SkipUnreadData(eSDLReader& reader, const ePath& path);

// Copies every written property of `source` into `target` through their
// text form; properties without the write bit are not copied.
void CopyProperties(eServer& target, eServer& source);

// Whether the server has changes since its marks were last cleared: a set
// on it that was found (Set, SetFromEditor), or a vector below it with
// changes; a server that was never set and holds no changed vector is not
// modified. ClearModified clears the server's mark and the vectors' marks.
// The server's own mark lives here, not in the server, so every class has
// it without declaring anything; any thread may set or ask it.
bool IsModified(eServer& server);
void ClearModified(eServer& server);

// When the current request wants display texts: the server's one-line
// summary into the current operation's text slot.
void ReportServerText(eServer* server);

}  // namespace DDA
