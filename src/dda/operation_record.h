// Operation records and the per-thread context stack.
//
// An operation record carries one declaration's answer from the dispatcher
// to the typed handler that owns the field: the operation code, where a get
// delivers and a set takes the value, the property's hints, where the display
// text goes, and, while packing, which group blocks the record has opened in
// the writer. Each thread keeps a stack of records; the top record and the
// request it belongs to are the thread's current operation and request.
//
// Handlers push a fresh record (Push(nullptr)) around any nested work (a
// value conversion, a nested object's properties) so that declarations made
// during it cannot disturb the record of the declaration being served.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dda/param_hints.h"

class SharedBuffer;
class eSDLReader;
class eSDLWriter;

namespace DDA {

class eRequest;
class eValue;

class eOperation {
 public:
  enum eCode : int32_t {
    None = 0,
    Get = 1,     // deliver the field's value
    Set = 2,     // take a new value
    Unpack = 4,  // read the value tokens from the request's reader
    Pack = 8,    // write the value tokens to the request's writer
  };

  enum eFlags : uint8_t {
    FromReader = 0x01,  // a set whose value comes from the reader (Resolve of Unpack)
    ToWriter = 0x02,    // a get whose value goes to the writer (Resolve of Pack)
    EmptyName = 0x04,   // the packed property has an empty name
    NewLine = 0x08,     // the next block starts on a new line
  };

  // Unpack becomes Set with FromReader, Pack becomes Get with ToWriter; both
  // stop producing a display text. Handlers that know only get and set call
  // it first.
  void Resolve();
  // True, clearing the flag, when the set reads from the reader.
  bool TakeUnpack();
  // True when the get writes to the writer; clears the flag and makes the
  // code Pack again, so that the property block is closed afterwards.
  bool TakePack();

  // The dispatcher's starts of an operation.
  void Begin(int32_t code, eValue* value, SharedBuffer* text, const eParamHints& hints);
  // Pack: opens the property's block (and the groups it lies in) in the
  // request's writer.
  void BeginNamed(int32_t code, const char* name, const eParamHints& hints);
  // Ends the operation: a pending property block is closed.
  void Reset();

  // Pack opening: walks the open group blocks to the request's position,
  // then, for a named property, writes '{', the marks as the block's tag
  // ("#" disabled, "+" marked; vectors only) and the name, bare when it is an
  // identifier and nothing forces quotes.
  void OpenPackBlock(const char* name, const char* marks, bool forceQuotes);
  // Closes every group block this record still has open in the writer.
  void CloseOpenBlocks();

  // Display texts of bool and int values, only when the request wants them.
  void SetBrowseBool(bool value);
  void SetBrowseInt(int value);
  bool WantsText() const;

  eSDLReader& Reader() const;
  eSDLWriter& Writer() const;

  int32_t code = None;
  eValue* value = nullptr;
  eParamHints hints;
  SharedBuffer* text = nullptr;
  eRequest* request = nullptr;
  std::vector<std::string> openBlocks;    // group blocks open in the writer
  std::vector<std::string> wantedBlocks;  // the group path of the property being packed
  uint8_t flags = NewLine;

 private:
  friend class eContexts;
  // Back to the state of a freshly pushed record.
  void Clear();
  void FlushNewLine();
};

// The calling thread's stack of operation records. Records are kept for
// reuse once popped, so a request costs no allocation after the first few.
class eContexts {
 public:
  // The calling thread's stack, made on first use.
  static eContexts* Current();

  // With a request: unless the top record already belongs to it, a fresh
  // record for it becomes current, and so does the request. With null: a
  // fresh record for the current request.
  static void Push(eRequest* request);
  // With a request that does not own the top record (or an empty stack),
  // nothing. Otherwise the top record is reset, its open group blocks are
  // closed, and the record below becomes current with its request.
  static void Pop(eRequest* request);

  // With a request: pops every record that belongs to it (a request's own
  // record and fresh records an error left behind).
  static void PopAll(eRequest* request);

  size_t Depth() const { return depth_; }

 private:
  std::vector<std::unique_ptr<eOperation>> records_;  // [0, depth_) in use
  size_t depth_ = 0;
};

// The calling thread's current request and operation; null while its stack
// is empty.
eRequest* CurrentRequest();
eOperation* CurrentOperation();

}  // namespace DDA
