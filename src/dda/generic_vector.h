// Reflected vectors: lists of reflected objects that are reflected objects
// themselves. Mission triggers, tasks, camera paths, environment presets,
// breeds, key bindings and many other lists are vectors. Through its
// DDA_Handle a vector makes every item reachable by path, writes and reads
// all items in the text data language, lists them for the property editor
// and answers the editor's list commands (add, delete, rename, duplicate,
// move, enable, mark, "is anything modified").
//
// The class chain: eServer -> eGenericVector (this file: the handler shared
// by every vector) -> eTemplatedVector<T> (holds the T* items) -> eVector<T>
// (items of one type) -> eNamedVector<T> (items with names) -> the
// application's list classes.
//
// An owner exposes a vector by calling the vector's DDA_Handle from its own,
// inside a group named after the list or directly among its own properties:
//
//   void eMission::DDA_Handle() {
//     if (DDA::BeginGroup("triggers")) {
//       triggers_.DDA_Handle();
//       DDA::EndGroup();
//     }
//   }
//
// The component of a path after the vector names an item by name, by index
// or both ("triggers/alarm", {alarm, 3}). In the text form every item is a
// block named after the item, holding the item's own property blocks; a
// disabled item's block carries the tag '#' (so that readers which do not
// keep tags skip it) and a marked item's the tag '+':
//
//   {triggers
//       {"alarm"
//           {delay 2}
//       }
//       {##"spare"}
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dda/param_hints.h"
#include "dda/path.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value_buffer.h"
#include "dda/value_list.h"

namespace DDA {

// The modes a vector answers beside the property modes of eRequest.
enum eVectorMode : uint32_t {
  VectorCapabilities = 0x2106,   // the capability word for the vector or an item
  VectorDelete = 0x2108,         // delete the item
  VectorAdd = 0x2109,            // add an item named by the path's last component
  VectorRename = 0x210A,         // rename the item (flag: duplicate it) to the request's text
  VectorMove = 0x210B,           // move the item down (flag) or up
  VectorEnable = 0x210C,         // enable (flag) or disable the item
  VectorMark = 0x210D,           // mark (flag) or unmark the item
  VectorNewNames = 0x2110,       // the names a new item may take
  VectorItemPaths = 0x2401,      // the paths of all items
  VectorMarkAll = 0x240D,        // mark (flag) or unmark every item, recursively
  VectorDisabledPaths = 0x240E,  // the paths of all disabled items, recursively
  VectorMarkedPaths = 0x240F,    // the paths of all marked items, recursively
  EditorListActions = 0x4101,    // the editor actions offered for the path
  EditorRunAction = 0x4107,      // run the action named by the argument
};

// One editor action of a list: its name and an argument text.
struct eEditorAction {
  std::string name;
  std::string argument;
};

// What the vector and editor-action requests carry beside their path; the
// request's argument points at one. The request's text carries the name
// browser of a capability reply and the new name of a rename.
struct eVectorArgument {
  uint32_t word = 0;                              // VectorCapabilities: the reply
  bool flag = false;                              // the argument byte
  eBrowseItems* names = nullptr;                  // VectorNewNames
  std::vector<ePath>* paths = nullptr;            // VectorItemPaths, VectorDisabledPaths, VectorMarkedPaths
  std::vector<eEditorAction>* actions = nullptr;  // EditorListActions
  std::string action;                             // EditorRunAction
};

class eGenericVector : public eServer {
 public:
  // Capability bits (the low byte of the capability word).
  enum eCapability : uint8_t {
    CapExpanded = 0x01,       // items are listed and reached through their own properties
    CapNamed = 0x02,          // items have names: look-up by name, duplicates and slash prefixes refused
    CapAdd = 0x04,            // "Add.."
    CapAddInside = 0x08,      // "Add inside.."
    CapRename = 0x10,         // "Rename.."
    CapDelete = 0x20,         // "Delete"
    CapEnable = 0x40,         // "Turn on", "Turn off"
    CapConfirmDelete = 0x80,  // deleting asks first
  };
  // Option bits (the second byte of the capability word).
  enum eOption : uint8_t {
    OptMove = 0x01,               // "Up", "Down"
    OptDuplicate = 0x02,          // "Copy.."
    OptAddFromList = 0x04,        // adding offers ListNewItemNames
    OptAddInsideFromList = 0x08,  // adding inside offers them
    OptNamesForItems = 0x10,      // the new-name list is asked for even when the path names an item
    OptBareNames = 0x20,          // item names are written bare when they are identifiers
    OptDefaultHints = 0x40,       // items not expanded are listed with the default hints
    OptModified = 0x80,           // the vector was changed
  };
  // Set in a capability reply about an item (bit 0 of the third byte).
  static constexpr uint32_t kItemReply = 0x10000;

  // Item flags (GetItemFlags): two-bit fields, 0 off, 1 or 2 on, 3 not
  // specified (the vector's default). The shift of each field:
  enum eItemField : int {
    FieldExpand = 0,          // -> CapExpanded
    FieldRename = 2,          // -> CapRename
    FieldDelete = 4,          // -> CapDelete
    FieldAddInside = 6,       // -> CapAddInside
    FieldAddInsideNames = 8,  // -> OptAddInsideFromList
    FieldEnable = 10,         // -> CapEnable
    FieldConfirmDelete = 12,  // -> CapConfirmDelete
    FieldDuplicate = 14,      // -> OptDuplicate
    FieldMove = 16,           // -> OptMove
  };

  eGenericVector() = default;
  eGenericVector(const eGenericVector&) = delete;
  eGenericVector& operator=(const eGenericVector&) = delete;

  const char* GetServerName() const override { return "generic vector"; }
  // The vector handler: answers every request mode a vector serves (see the
  // file's comment); requests already handled are left alone.
  void DDA_Handle() override;

  // Overridable per-item behaviour. The defaults: every flag field not
  // specified, no renaming, deleting destroys, always enabled, never marked
  // or modified, the "input" name browser, no new-name list.
  virtual void GetItemFlags(eServer* item, int32_t& flags);
  virtual void GetItemName(eValueBuffer& name, eServer* item) = 0;
  virtual bool SetItemName(eServer* item, const char* name);
  virtual void DeleteItem(eServer* item);
  virtual eServer* CreateItem(const char* name) = 0;
  virtual void SetItemEnabled(eServer* item, bool enabled);
  virtual bool IsItemEnabled(eServer* item);
  virtual void SetItemMarked(eServer* item, bool marked);
  virtual bool IsItemMarked(eServer* item);
  virtual void SetItemModified(eServer* item, bool modified);
  virtual bool IsItemModified(eServer* item);
  virtual const char* GetNameBrowser();
  // The index of the first item whose name equals `name` byte for byte; -1
  // when none. A vector with names answers from its name index.
  virtual int FindByName(const char* name);
  virtual void ListNewItemNames(eBrowseItems& names);

  // Destroys every item (DeleteItem), empties the vector and clears the
  // modified bit.
  void Clear();

  // Where the request's target lies relative to this vector (whose position
  // is the request's current position): true when it names the vector
  // (index -1) or an item directly below it (its index). A target inside an
  // item is forwarded into that item when `forward` is set, and answers false.
  // Without `index` the answer is only whether the target is here.
  bool ResolveItem(eRequest& request, int* index, bool forward);

  // In a vector with names, the item of that name (created false); otherwise
  // a new item from CreateItem, appended (created true). When `created` is
  // asked for, a name of which an item's name is a slash-separated prefix, or
  // the reverse ("a/b" beside "a"), gives null: item names double as file
  // paths. Null also when CreateItem makes nothing.
  eServer* FindOrCreate(const char* name, bool* created);

  // The items, by position. GetItem raises "invalid vector<T> subscript" for
  // an index outside the vector.
  virtual size_t ItemCount() const = 0;
  eServer* GetItem(size_t index) const;
  // Unchecked: the index must lie inside the vector.
  virtual eServer* ItemAt(size_t index) const = 0;
  // Appends an item the vector then owns.
  virtual void AppendItem(eServer* item) = 0;
  // Removes the item at the index from the vector without destroying it;
  // later items move down.
  virtual void EraseItem(size_t index) = 0;
  virtual void SwapItems(size_t a, size_t b) = 0;
  // Empties the vector without destroying the items.
  virtual void ClearItems() = 0;

  // The item's name as a string.
  std::string ItemName(eServer* item);

  // Items were added, removed, moved or renamed: the name index is rebuilt at
  // the next look-up and the names version goes up. The vector's own
  // operations say so themselves; a list class that renames an item directly
  // (not through SetItemName from a request) calls it.
  void NamesChanged();
  // Goes up with every such change, so that whoever keeps an item found by
  // name knows when to look again.
  uint64_t GetNamesVersion() const { return namesVersion_; }

  // Reports a vector of `type` items destroyed still holding `count` of them
  // (Error::ReportLeak): its list class never cleared it.
  static void ReportItemsLeft(const std::type_info& type, size_t count);

  uint8_t GetCapabilities() const { return capabilities_; }
  uint8_t GetOptions() const { return options_; }
  // The capability word: capabilities, options and the two further bytes.
  uint32_t GetCapabilityWord() const;
  bool HasCapability(uint8_t bits) const { return (capabilities_ & bits) != 0; }
  bool HasOption(uint8_t bits) const { return (options_ & bits) != 0; }
  bool IsModifiedBit() const { return HasOption(OptModified); }
  void SetModifiedBit(bool modified);

  // Item names are also file names (set by the vector's file store): names
  // given by the editor (adding, renaming, duplicating) are then accepted only
  // when they are safe relative file paths (item_file_name.h).
  void SetNamesAreFilePaths(bool paths) { namesAreFilePaths_ = paths; }
  bool NamesAreFilePaths() const { return namesAreFilePaths_; }

 protected:
  // Set by the concrete class in its constructor.
  void SetCapabilities(uint8_t capabilities) { capabilities_ = capabilities; }
  void SetOptions(uint8_t options) {
    options_ = static_cast<uint8_t>((options_ & OptModified) | (options & ~OptModified));
  }
  void SetExtraBytes(uint8_t third, uint8_t fourth) {
    extra_[0] = third;
    extra_[1] = fourth;
  }
  // The item storage's report of an item appended at the end: the name index
  // takes it in place (a load appends item after item and looks each name up
  // first, so rebuilding there would be quadratic).
  void ItemAppended(eServer* item);

 private:
  // Whether the item is listed and reached through its own properties.
  bool IsExpanded(eServer* item);
  // Whether a name given by the editor may become a new item's name: not
  // taken already, no slash-prefix clash with another item (`except` is the
  // item being renamed), and a safe file path where names are file paths
  // (refusals other than a taken name are warned about).
  bool AcceptsNewName(const char* name, int except);

  void HandleGetSet(eRequest& request);
  void HandleUnpack(eRequest& request);
  void HandleList(eRequest& request);
  void HandleApply(eRequest& request);
  void HandlePack(eRequest& request);
  void HandleIsModified(eRequest& request);
  void HandleClearModified(eRequest& request);
  void HandleCapabilities(eRequest& request);
  void HandleDelete(eRequest& request);
  void HandleAdd(eRequest& request);
  void HandleRename(eRequest& request);
  void HandleMove(eRequest& request);
  void HandleEnable(eRequest& request);
  void HandleMark(eRequest& request);
  void HandleNewNames(eRequest& request);
  void HandleItemPaths(eRequest& request);
  void HandleMarkAll(eRequest& request);
  void HandleFlaggedPaths(eRequest& request, bool marked);

  // The name index: every stored name with the position of the first item
  // holding it. Built on the first look-up; an append keeps it, any other
  // change drops it. Items may also be changed through the standard vector
  // the list classes derive from, so the index covers a known number of
  // items (another count rebuilds it) and a look-up checks the item it
  // finds still has that name.
  void BuildNameIndex();
  // Drops the index when the item's name is no longer `before`.
  void KeepNameIndex(eServer* item, std::string_view before);
  struct eNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using eNameIndex = std::unordered_map<std::string, size_t, eNameHash, std::equal_to<>>;
  // Made on the first look-up: most vectors (a model's thousands of blocks)
  // never look a name up, and an empty map inside each of them made every
  // vector larger and its making and freeing slower.
  std::unique_ptr<eNameIndex> nameIndex_;
  size_t indexedCount_ = 0;
  bool indexBuilt_ = false;
  uint64_t namesVersion_ = 0;

  uint8_t capabilities_ = 0;
  uint8_t options_ = 0;
  uint8_t extra_[2] = {0, 0};
  bool namesAreFilePaths_ = false;
};

// The name of an item block being read: "Vector item without a name" when
// it is empty. Unpacking a vector checks it; so does a class that reads its
// item blocks itself.
void CheckItemBlockName(std::string_view name);

// A property whose value is a pointer to a reflected object (type eServer*):
// get delivers the pointer (and the object's one-line text when the request
// wants display texts), a set assigns nothing, pack and unpack write and read
// the object's own properties as the block's body. True when a set reached
// it.
bool DeclareItemPointer(const char* name, eServer** item, const eParamHints& hints);

// The set half of a property whose value is an embedded object that cannot
// be replaced: read from the reader, the object's properties are unpacked in
// place; a set from a value changes nothing, but echoes the object's pointer
// when the request asks for it, and its one-line text when it wants one.
void SetEmbeddedServer(eServer* object);

// Editor actions of a list, declared from a list class's DDA_Handle: under
// EditorListActions the pair is added to the request's action list (false);
// under EditorRunAction, true (and the request is found) when the request
// names this action: the caller runs it for EditorActionPath().
bool DeclareEditorAction(const char* name, const char* argument);
// The request's target path without the components of the current position.
ePath EditorActionPath();

}  // namespace DDA
