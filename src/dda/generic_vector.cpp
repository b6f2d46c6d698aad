/*
 * Implements the part of reflected vectors that does not depend on the item class: finding,
 * creating, renaming, moving, listing and storing items that are servers themselves. DDA_Handle
 * passes the current request to one handler by its mode. Handlers for editing a single item first
 * ask ResolveItem whether the target path means this vector, one of its items, or something
 * deeper, which is forwarded into that item. While an item's own handler runs, its name stands on
 * the request's position and comes off afterwards. Name look-ups share a lazily built index, so
 * whoever changes a name must report it through NamesChanged, KeepNameIndex or ItemAppended.
 */
#include "dda/generic_vector.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "core/shared_buffer.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/item_file_name.h"
#include "dda/operation_record.h"
#include "dda/server_value.h"
#include "dda/value.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

namespace {

// Bit 1 of a path's flag byte: the item can be switched on and off.
constexpr uint8_t kSwitchable = 0x02;

// The two-bit field of an item-flags word: 3 (not specified) keeps `bit` of
// `byte`, 0 clears it, 1 and 2 set it.
void ApplyField(int32_t flags, int shift, uint8_t& byte, uint8_t bit) {
  // The unsigned cast makes the shift fill with zeros. With flags 13 (binary 1101), shift 0 gives
  // 1 and sets the bit, while shift 2 gives 3 and leaves the byte alone. A word of -1 reads as 3
  // in each field, which is why callers start from -1.
  const int field = (static_cast<uint32_t>(flags) >> shift) & 3;
  if (field == 3) return;
  byte = static_cast<uint8_t>(field == 0 ? (byte & ~bit) : (byte | bit));
}

// One name is the other's beginning followed by a slash ("a" and "a/b").
bool IsSlashPrefix(std::string_view prefix, std::string_view name) {
  // The size test comes first so that the index stays in range; equal names therefore never count
  // as prefixes. "a" is a slash prefix of "a/b" but not of "ab".
  return name.size() > prefix.size() && name[prefix.size()] == '/' && name.starts_with(prefix);
}

// The cast does not check the type, so this may be used only for requests whose argument is an
// eVectorArgument. A request without one gives null, which callers test for.
eVectorArgument* Argument(eRequest& request) { return static_cast<eVectorArgument*>(request.argument); }

// Runs the item's DDA_Handle with its component on the request's position.
void Forward(eRequest& request, eServer* item, std::string_view name, int32_t index) {
  // Push and Pop must stay paired around the handler, as the item's declarations build their paths
  // on this position. Setting the group flag afterwards leaves the position as a group for the
  // next item.
  request.position.Push(name, index);
  item->DDA_Handle();
  request.position.Pop();
  request.position.SetGroup(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-item behaviour

void eGenericVector::GetItemFlags(eServer*, int32_t&) {}
// Without an override a plain rename is refused, and HandleRename then returns with the request
// unhandled. A duplicate can still succeed, because its name is also given to CreateItem.
bool eGenericVector::SetItemName(eServer*, const char*) { return false; }
void eGenericVector::DeleteItem(eServer* item) { delete item; }
void eGenericVector::SetItemEnabled(eServer*, bool) {}
bool eGenericVector::IsItemEnabled(eServer*) { return true; }
void eGenericVector::SetItemMarked(eServer*, bool) {}
bool eGenericVector::IsItemMarked(eServer*) { return false; }
void eGenericVector::SetItemModified(eServer*, bool) {}
// Together with the empty SetItemModified this makes HandleGetSet fall back to the vector's own
// modified bit.
bool eGenericVector::IsItemModified(eServer*) { return false; }
const char* eGenericVector::GetNameBrowser() { return "input"; }
void eGenericVector::ListNewItemNames(eBrowseItems&) {}

// Returns the position of the first item with exactly this name, or -1; null counts as the empty
// name. Vectors without CapNamed are searched item by item, the others through the index.
int eGenericVector::FindByName(const char* name) {
  const std::string_view wanted(name ? name : "");
  eValueBuffer itemName;
  if (!HasCapability(CapNamed)) {
    for (size_t i = 0; i < ItemCount(); ++i) {
      GetItemName(itemName, GetItem(i));
      if (itemName.View() == wanted) return static_cast<int>(i);
    }
    return -1;
  }
  // A different item count shows that the index is stale even when nobody reported the change. A
  // rename with an unchanged count is not seen here, and a miss below is final, so renaming code
  // has to call NamesChanged or KeepNameIndex.
  if (!indexBuilt_ || indexedCount_ != ItemCount()) BuildNameIndex();
  auto found = nameIndex_->find(wanted);
  if (found == nameIndex_->end()) return -1;
  // The index holds a position, not the item, so the item now standing there is asked for its
  // name. After two items were swapped, for example, the stored position may belong to the other
  // one.
  GetItemName(itemName, ItemAt(found->second));
  if (itemName.View() == wanted) return static_cast<int>(found->second);
  // Changed behind the vector's back: look again over the items as they are.
  BuildNameIndex();
  found = nameIndex_->find(wanted);
  return found == nameIndex_->end() ? -1 : static_cast<int>(found->second);
}

void eGenericVector::BuildNameIndex() {
  if (nameIndex_) {
    nameIndex_->clear();
  } else {
    nameIndex_ = std::make_unique<eNameIndex>();
  }
  const size_t count = ItemCount();
  nameIndex_->reserve(count);
  eValueBuffer itemName;
  for (size_t i = 0; i < count; ++i) {
    GetItemName(itemName, ItemAt(i));
    // try_emplace keeps the entry already present, so among items of equal name the lowest
    // position wins, as in the linear search.
    nameIndex_->try_emplace(std::string(itemName.View()), i);
  }
  // Count and flag are set only after the whole pass, and FindByName relies on the two together to
  // judge whether the index still fits.
  indexedCount_ = count;
  indexBuilt_ = true;
}

// Drops the index without rebuilding it; the next look-up in a CapNamed vector pays for that once,
// however many changes came before.
void eGenericVector::NamesChanged() {
  ++namesVersion_;
  indexBuilt_ = false;
  // Clearing an empty index still wipes its buckets: vectors filled item by
  // item, without a look-up, come here at every item.
  if (nameIndex_ && !nameIndex_->empty()) nameIndex_->clear();
}

// For use after code that may have changed the item's name, with the name it had before that code
// ran. An unchanged name keeps the index, which saves a rebuild after ordinary property changes.
void eGenericVector::KeepNameIndex(eServer* item, std::string_view before) {
  eValueBuffer itemName;
  GetItemName(itemName, item);
  if (itemName.View() != before) NamesChanged();
}

// Must be called after the item has been stored, since it compares against the new count.
void eGenericVector::ItemAppended(eServer* item) {
  ++namesVersion_;
  const size_t count = ItemCount();
  // The index can be extended only if it covered all items but this one and the item really stands
  // last. With 4 indexed items and a count of 5, the new entry gets position 4; in other cases the
  // index is dropped.
  if (!indexBuilt_ || indexedCount_ + 1 != count || ItemAt(count - 1) != item) {
    NamesChanged();
    return;
  }
  eValueBuffer itemName;
  GetItemName(itemName, item);
  nameIndex_->try_emplace(std::string(itemName.View()), count - 1);
  indexedCount_ = count;
}

// ---------------------------------------------------------------------------
// Items

eServer* eGenericVector::GetItem(size_t index) const {
  if (index >= ItemCount()) ERROR_REPORT("invalid vector<T> subscript");
  return ItemAt(index);
}

std::string eGenericVector::ItemName(eServer* item) {
  eValueBuffer name;
  GetItemName(name, item);
  return std::string(name.View());
}

void eGenericVector::ReportItemsLeft(const std::type_info& type, size_t count) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence the free after the copy is made. It
  // returns null on failure, which free accepts, and the raw type name is used instead.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  ERROR_LEAK(eFormat("A vector of %1% was destroyed still holding %2% item(s): its list class never cleared it")
             << name << count);
}

// Items are deleted first and the pointers dropped afterwards, so during the loop the vector still
// holds pointers to deleted items. DeleteItem must therefore not look at other items through the
// vector.
void eGenericVector::Clear() {
  for (size_t i = 0; i < ItemCount(); ++i) DeleteItem(ItemAt(i));
  ClearItems();
  SetModifiedBit(false);
}

uint32_t eGenericVector::GetCapabilityWord() const {
  // One byte each, lowest first: capabilities, options, then the two extra bytes. Capabilities
  // 0x05 with options 0x02 and no extras give 0x0205. HandleCapabilities packs its reply in the
  // same layout.
  return capabilities_ | (static_cast<uint32_t>(options_) << 8) | (static_cast<uint32_t>(extra_[0]) << 16) |
         (static_cast<uint32_t>(extra_[1]) << 24);
}

void eGenericVector::SetModifiedBit(bool modified) {
  options_ = static_cast<uint8_t>(modified ? (options_ | OptModified) : (options_ & ~OptModified));
}

// The item's own flags can override the vector's CapExpanded; the work is done on a copy, so the
// vector's setting stays. The result decides whether handlers enter the item or treat it as a
// single value.
bool eGenericVector::IsExpanded(eServer* item) {
  int32_t flags = -1;
  GetItemFlags(item, flags);
  uint8_t capabilities = capabilities_;
  ApplyField(flags, FieldExpand, capabilities, CapExpanded);
  return (capabilities & CapExpanded) != 0;
}

// A named vector returns an existing item of that name, with created left false; a vector without
// CapNamed makes a new item at each call. Null comes back when creation fails or, for callers
// passing created, when the name collides with a folder.
eServer* eGenericVector::FindOrCreate(const char* name, bool* created) {
  if (created) *created = false;
  const std::string_view wanted(name ? name : "");
  if (HasCapability(CapNamed)) {
    const int found = FindByName(name);
    if (found >= 0) return ItemAt(static_cast<size_t>(found));
    // Passing created also asks for the folder check: with an item "a" present, "a/b" is refused,
    // and the other way round. HandleUnpack passes null and so accepts such names from a data
    // file.
    if (created) {
      for (size_t i = 0; i < ItemCount(); ++i) {
        const std::string other = ItemName(ItemAt(i));
        if (IsSlashPrefix(other, wanted) || IsSlashPrefix(wanted, other)) return nullptr;
      }
    }
  }
  eServer* item = CreateItem(name ? name : "");
  if (!item) return nullptr;
  AppendItem(item);
  if (created) *created = true;
  return item;
}

// Decides whether a name may be given to a new or renamed item. The item at index except is left
// out of the folder check, so "a" can be renamed to "a/b"; -1 leaves out none.
bool eGenericVector::AcceptsNewName(const char* name, int except) {
  const std::string_view wanted(name);
  if (namesAreFilePaths_) {
    const std::string problem = ItemFileNameProblem(wanted);
    if (!problem.empty()) {
      WarnRefusedItemName(wanted, problem);
      return false;
    }
  }
  if (!HasCapability(CapNamed)) return true;
  // A taken name is refused without a warning. This look-up does not consider except, so renaming
  // an item to the name it already has is refused too.
  if (FindByName(name) >= 0) return false;
  for (size_t i = 0; i < ItemCount(); ++i) {
    if (static_cast<int>(i) == except) continue;
    const std::string other = ItemName(ItemAt(i));
    if (IsSlashPrefix(other, wanted) || IsSlashPrefix(wanted, other)) {
      WarnRefusedItemName(wanted, "the item \"" + other + "\" would become a folder of the other");
      return false;
    }
  }
  return true;
}

// True means the caller should act itself: on the item in index, or on the vector when index stays
// -1. False means the target lies elsewhere, names no existing item, or was inside an item, in
// which case that item has already had its turn if forward was set.
bool eGenericVector::ResolveItem(eRequest& request, int* index, bool forward) {
  if (index) *index = -1;
  const size_t depth = request.position.Size();
  const size_t length = request.target.Size();
  // The target must reach this vector: it runs through the vector's position.
  if (length < depth) return false;
  // Only names are compared, so differing indices on the way do not matter.
  for (size_t i = 0; i < depth; ++i) {
    if (request.target[i].Name() != request.position[i].Name()) return false;
  }

  // With the vector at depth 2 and a target of 4 components, component 2 is the item and component
  // 3 lies inside it. The false returned after forwarding keeps the caller from acting on this
  // vector as well.
  if (depth + 1 < length) {
    // The target lies inside an item, which the component names by index.
    const ePathItem& component = request.target[depth];
    if (forward && component.index >= 0 && static_cast<size_t>(component.index) < ItemCount()) {
      const std::string name(component.Name());
      Forward(request, ItemAt(static_cast<size_t>(component.index)), name, -1);
    }
    return false;
  }
  // A caller without an index learns only that the target reaches this vector. HandleAdd depends
  // on this, because the name it carries belongs to no item yet.
  if (!index) return true;
  if (depth < length) {
    ePathItem& component = request.target[depth];
    if (component.index < 0) {
      if (!HasCapability(CapNamed)) return false;
      // The position found is written into the target itself, so the requester gets it back and
      // HandleMove can adjust it. A failed search leaves -1, which the range check below turns
      // into false.
      component.index = FindByName(component.CName());
    }
    if (component.index >= 0 && static_cast<size_t>(component.index) < ItemCount()) {
      *index = component.index;
      return true;
    }
    return false;
  }
  return true;  // the target names the vector itself
}

// ---------------------------------------------------------------------------
// The handler

void eGenericVector::DDA_Handle() {
  // A request that is already handled is left alone, so a vector declared after the property that
  // answered does nothing.
  eRequest* request = CurrentRequest();
  if (!request || request->IsHandled()) return;
  switch (request->Mode()) {
    case eRequest::Get:
    case eRequest::Set:
      HandleGetSet(*request);
      break;
    case eRequest::Unpack:
      HandleUnpack(*request);
      break;
    case eRequest::List:
      HandleList(*request);
      break;
    case eRequest::Apply:
      HandleApply(*request);
      break;
    case eRequest::Pack:
      HandlePack(*request);
      break;
    case eRequest::IsModified:
      HandleIsModified(*request);
      break;
    case eRequest::ClearModified:
      HandleClearModified(*request);
      break;
    case VectorCapabilities:
      HandleCapabilities(*request);
      break;
    case VectorDelete:
      HandleDelete(*request);
      break;
    case VectorAdd:
      HandleAdd(*request);
      break;
    case VectorRename:
      HandleRename(*request);
      break;
    case VectorMove:
      HandleMove(*request);
      break;
    case VectorEnable:
      HandleEnable(*request);
      break;
    case VectorMark:
      HandleMark(*request);
      break;
    case VectorNewNames:
      HandleNewNames(*request);
      break;
    case VectorItemPaths:
      HandleItemPaths(*request);
      break;
    case VectorMarkAll:
      HandleMarkAll(*request);
      break;
    case VectorDisabledPaths:
      HandleFlaggedPaths(*request, false);
      break;
    case VectorMarkedPaths:
      HandleFlaggedPaths(*request, true);
      break;
    case EditorListActions:
    case EditorRunAction:
      // Actions below an item are the item's to declare.
      ResolveItem(*request, nullptr, true);
      break;
    default:
      break;
  }
}

void eGenericVector::HandleGetSet(eRequest& request) {
  const size_t depth = request.position.Size();
  // A target that ends at the vector names no item, and the component read below would not exist.
  if (request.target.Size() <= depth) return;
  const ePathItem wanted = request.target[depth];
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    GetItemName(name, item);
    if (!wanted.Matches(ePathItem(name.View(), static_cast<int32_t>(i)))) continue;
    Forward(request, item, name.View(), static_cast<int32_t>(i));
    // An item that matches the path but does not answer does not end the search; a later match may
    // still take the request.
    if (!request.IsHandled()) continue;
    // An item that declares its name as a property may have been renamed.
    KeepNameIndex(item, name.View());
    SetItemModified(item, true);
    // A class without marks of its own records the change on the vector.
    if (!IsItemModified(item)) SetModifiedBit(true);
    break;
  }
}

// Reads one item block, filling the existing item of that name in a named vector or a newly made
// one otherwise. Returning early leaves the request unhandled.
void eGenericVector::HandleUnpack(eRequest& request) {
  // Only a block directly below the vector names an item, and only one that
  // no declaration of the group claims.
  if (request.target.Size() != request.position.Size() + 1 || request.Has(eRequest::DeclaredOnly)) return;
  eSDLReader& reader = request.Reader();
  // The tag and name are fetched before Unpack moves the reader into the block.
  const std::string tag = reader.GetCurrentTag();
  const std::string name(request.target.Back().Name());
  CheckItemBlockName(name);
  eServer* item = FindOrCreate(name.c_str(), nullptr);
  if (!item) return;
  // These are the marks HandlePack writes. A missing mark changes nothing, so an existing item
  // that was disabled stays so when its block carries no '#'.
  if (tag.find('#') != std::string::npos) SetItemEnabled(item, false);
  if (tag.find('+') != std::string::npos) SetItemMarked(item, true);
  // The comparison name is taken from the item and not from the file, since the item may store it
  // in another form.
  const std::string stored = ItemName(item);
  Unpack(*item, reader);
  KeepNameIndex(item, stored);
  request.MarkHandled();
}

void eGenericVector::HandleList(eRequest& request) {
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    GetItemName(name, item);
    const uint8_t saved = request.position.GetFlags();
    request.position.Push(name.View(), static_cast<int32_t>(i));
    // Only the switchable bit is changed: saved flags of 0x01 become 0x03 with CapEnable, and 0x03
    // becomes 0x01 without it. The saved value is put back after the item, so nothing carries over
    // to the next one.
    request.position.SetFlags(
        static_cast<uint8_t>(HasCapability(CapEnable) ? (saved | kSwitchable) : (saved & ~kSwitchable)));
    if (IsExpanded(item)) {
      item->DDA_Handle();
    } else {
      // Listed as one value: a browser entry, or a plain one by option.
      eParamHints hints;
      if (HasOption(OptDefaultHints)) {
        hints.SetEditor(eParamHints::EditorPlain);
      } else {
        MakeBrowserHints(hints, nullptr);
      }
      // The declaration receives a local copy of the pointer, so writing to it cannot replace the
      // item held by the vector.
      eServer* pointer = item;
      DeclareItemPointer("", &pointer, hints);
    }
    request.position.Pop();
    request.position.SetFlags(saved);
  }
}

void eGenericVector::HandleApply(eRequest& request) {
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    // Items listed as a single value have no entries for their properties, so there is nothing
    // inside them to apply.
    if (!IsExpanded(item)) continue;
    GetItemName(name, item);
    Forward(request, item, name.View(), static_cast<int32_t>(i));
  }
  SetModifiedBit(true);
}

void eGenericVector::HandlePack(eRequest& request) {
  eOperation* operation = CurrentOperation();
  // Writing needs the operation that belongs to this very request, because its list of open blocks
  // is what gets closed below.
  if (!operation || operation->request != &request) return;
  // A property declared before the vector may still have its block open.
  operation->Reset();
  eSDLWriter& writer = request.Writer();
  const size_t depth = request.position.Size();
  const bool quoted = !HasOption(OptBareNames);
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    GetItemName(name, item);
    std::string marks;
    if (!IsItemEnabled(item)) marks += '#';
    if (IsItemMarked(item)) marks += '+';

    // The item's block is opened like a group's, so that the item's own
    // properties are written inside it.
    operation->OpenPackBlock(name.c_str(), marks.c_str(), quoted);
    // The block is entered in the operation's list by hand to match the name pushed on the
    // position; groups the item opens are stacked above it.
    operation->openBlocks.emplace_back(name.View());
    operation->flags |= eOperation::NewLine;
    request.position.Push(name.View());
    item->DDA_Handle();
    // Pending state is reset before the closing marks are written. The loop then closes what the
    // item left open as well as its own block: at depth 1, an item with one group still open has 3
    // blocks, and two are closed.
    operation->Reset();
    while (operation->openBlocks.size() > depth) {
      operation->openBlocks.pop_back();
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
    request.position.Pop();
    request.position.SetGroup(true);
  }
}

void eGenericVector::HandleIsModified(eRequest& request) {
  // The vector's own bit settles the answer without visiting items. Otherwise the loop stops at
  // the first item that is modified or whose handler answers the request.
  if (IsModifiedBit()) {
    request.result = 1;
    request.MarkHandled();
    return;
  }
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount() && !request.IsHandled(); ++i) {
    eServer* item = ItemAt(i);
    if (IsItemModified(item)) {
      request.result = 1;
      request.MarkHandled();
      return;
    }
    if (!IsExpanded(item)) continue;
    GetItemName(name, item);
    Forward(request, item, name.View(), static_cast<int32_t>(i));
  }
}

void eGenericVector::HandleClearModified(eRequest& request) {
  SetModifiedBit(false);
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    // Every item's mark is cleared, but only expanded items are entered. The request is not marked
    // handled here, so it can go on to other declarations.
    SetItemModified(item, false);
    if (!IsExpanded(item)) continue;
    GetItemName(name, item);
    Forward(request, item, name.View(), static_cast<int32_t>(i));
  }
}

void eGenericVector::HandleCapabilities(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true)) return;
  // The item's overrides are applied to copies, leaving the vector's own settings untouched for
  // the next request.
  uint8_t capabilities = capabilities_;
  uint8_t options = options_;
  uint32_t reply = 0;
  if (index < 0) {
    // The vector itself is not renamed, deleted, moved or duplicated here.
    capabilities &= static_cast<uint8_t>(~(CapRename | CapDelete));
    options &= static_cast<uint8_t>(~(OptMove | OptDuplicate));
  } else {
    // An item that does not fill in its flags keeps -1, and then the reply carries the vector's
    // settings unchanged. A field of 0 takes an ability away from this item only, 1 or 2 grants
    // it.
    int32_t flags = -1;
    GetItemFlags(GetItem(static_cast<size_t>(index)), flags);
    ApplyField(flags, FieldExpand, capabilities, CapExpanded);
    ApplyField(flags, FieldRename, capabilities, CapRename);
    ApplyField(flags, FieldDelete, capabilities, CapDelete);
    ApplyField(flags, FieldAddInside, capabilities, CapAddInside);
    ApplyField(flags, FieldAddInsideNames, options, OptAddInsideFromList);
    ApplyField(flags, FieldEnable, capabilities, CapEnable);
    ApplyField(flags, FieldConfirmDelete, capabilities, CapConfirmDelete);
    ApplyField(flags, FieldDuplicate, options, OptDuplicate);
    ApplyField(flags, FieldMove, options, OptMove);
    // Lets the receiver tell an item's reply from one about the vector itself.
    reply = kItemReply;
  }
  reply |= capabilities | (static_cast<uint32_t>(options) << 8) | (static_cast<uint32_t>(extra_[0]) << 16) |
           (static_cast<uint32_t>(extra_[1]) << 24);
  if (eVectorArgument* argument = Argument(request)) argument->word = reply;
  request.text.Assign(GetNameBrowser());
  request.MarkHandled();
}

void eGenericVector::HandleDelete(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true) || index < 0) return;
  eServer* item = GetItem(static_cast<size_t>(index));
  // The item is taken out before it is deleted, so the vector holds no pointer to it while
  // DeleteItem runs.
  EraseItem(static_cast<size_t>(index));
  DeleteItem(item);
  SetModifiedBit(true);
  request.MarkHandled();
}

void eGenericVector::HandleAdd(eRequest& request) {
  if (!ResolveItem(request, nullptr, true)) return;
  // The target must be the vector's path plus exactly one component, the new name; the vector's
  // own path is not enough.
  if (request.target.Size() != request.position.Size() + 1) return;
  const std::string name(request.target.Back().Name());
  if (!AcceptsNewName(name.c_str(), -1)) return;
  bool created = false;
  eServer* item = FindOrCreate(name.c_str(), &created);
  if (!item || !created) return;
  SetItemModified(item, true);
  // New items go to the end, so the requester gets count - 1 as the position: 3 when the vector
  // grew to 4 items.
  request.target.Back().index = static_cast<int32_t>(ItemCount() - 1);
  SetModifiedBit(true);
  request.MarkHandled();
}

void eGenericVector::HandleRename(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true) || index < 0) return;
  const std::string newName = request.text.c_str();
  eServer* item = GetItem(static_cast<size_t>(index));
  const bool duplicate = Argument(request) && Argument(request)->flag;
  // A duplicate leaves its source in place, so no item is excepted: copying "a" to "a/b" is
  // refused where renaming it so is allowed.
  if (!AcceptsNewName(newName.c_str(), duplicate ? -1 : index)) return;

  eServer* changed = item;
  int32_t changedIndex = index;
  if (duplicate) {
    eServer* copy = CreateItem(newName.c_str());
    if (!copy) return;
    // The properties must be copied before the name is set, as the copy can bring the source's
    // name along. The new item joins the vector only once its name, enabled state and mark are
    // final.
    CopyProperties(*copy, *item);
    // A class that declares the name as a property got the old one copied.
    SetItemName(copy, newName.c_str());
    SetItemEnabled(copy, IsItemEnabled(item));
    SetItemMarked(copy, IsItemMarked(item));
    AppendItem(copy);
    changed = copy;
    changedIndex = static_cast<int32_t>(ItemCount() - 1);
  } else if (!SetItemName(item, newName.c_str())) {
    return;
  } else {
    NamesChanged();
  }
  SetItemModified(changed, true);
  // The path follows the item under the name it now has (lists that intern
  // their names store them in lower case).
  request.target.Back().SetName(ItemName(changed));
  request.target.Back().index = changedIndex;
  SetModifiedBit(true);
  request.MarkHandled();
}

void eGenericVector::HandleMove(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true) || index < 0) return;
  const bool down = Argument(request) && Argument(request)->flag;
  const size_t at = static_cast<size_t>(index);
  if (down) {
    // Moving the last item down, or the first one up, returns with the request unhandled and
    // nothing changed.
    if (at + 1 >= ItemCount()) return;
    SwapItems(at, at + 1);
    // The target's index follows the item, so repeating the request moves the same item again. In
    // a vector of 3, index 1 moved down becomes 2, and the next move down is refused.
    ++request.target.Back().index;
  } else {
    if (at == 0) return;
    SwapItems(at, at - 1);
    --request.target.Back().index;
  }
  SetModifiedBit(true);
  request.MarkHandled();
}

void eGenericVector::HandleEnable(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true) || index < 0) return;
  // A request without an argument counts as a false flag and therefore disables the item.
  SetItemEnabled(GetItem(static_cast<size_t>(index)), Argument(request) && Argument(request)->flag);
  SetModifiedBit(true);
  request.MarkHandled();
}

void eGenericVector::HandleMark(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true) || index < 0) return;
  SetItemMarked(GetItem(static_cast<size_t>(index)), Argument(request) && Argument(request)->flag);
  request.MarkHandled();
}

void eGenericVector::HandleNewNames(eRequest& request) {
  int index = -1;
  if (!ResolveItem(request, &index, true)) return;
  eVectorArgument* argument = Argument(request);
  // The vector answers for itself, and also for its items when OptNamesForItems is set; otherwise
  // a target naming an item is passed to that item.
  if (index < 0 || HasOption(OptNamesForItems)) {
    if (!argument || !argument->names) return;
    eBrowseItems listed;
    ListNewItemNames(listed);
    eBrowseItems& names = *argument->names;
    names.Clear();
    for (size_t i = 0; i < listed.Size(); ++i) {
      // In a named vector, names already in use are left out, since HandleAdd would refuse them.
      if (HasCapability(CapNamed) && FindByName(listed.Text(i)) >= 0) continue;
      names.Add(listed.Text(i));
    }
    request.MarkHandled();
    return;
  }
  // The names for adding inside the item are the item's to give.
  eServer* item = GetItem(static_cast<size_t>(index));
  Forward(request, item, ItemName(item), -1);
  request.target.Pop();
  request.target.SetGroup(true);
}

void eGenericVector::HandleItemPaths(eRequest& request) {
  if (!ResolveItem(request, nullptr, true)) return;
  eVectorArgument* argument = Argument(request);
  if (!argument || !argument->paths) return;
  const size_t depth = request.position.Size();
  ePath base;
  // The base comes from the target and not the position, whose names ResolveItem has found equal;
  // this keeps the indices the requester supplied.
  for (size_t i = 0; i < depth; ++i) base.Push(request.target[i]);
  uint8_t flags = base.GetFlags() & static_cast<uint8_t>(~(ePath::kGroup | kSwitchable));
  if (HasCapability(CapEnable)) flags |= kSwitchable;
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    GetItemName(name, ItemAt(i));
    // Paths are added behind those already in the list. The reference is used only until the next
    // addition, which may move the elements.
    ePath& path = argument->paths->emplace_back(base);
    path.Push(name.View(), static_cast<int32_t>(i));
    path.SetFlags(flags);
  }
  request.MarkHandled();
}

// Reaches collapsed items too, and enters each one so that vectors inside it are marked as well.
// It leaves the request unhandled so that other vectors also get it.
void eGenericVector::HandleMarkAll(eRequest& request) {
  const bool mark = Argument(request) && Argument(request)->flag;
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    GetItemName(name, item);
    SetItemMarked(item, mark);
    Forward(request, item, name.View(), static_cast<int32_t>(i));
  }
}

void eGenericVector::HandleFlaggedPaths(eRequest& request, bool marked) {
  eVectorArgument* argument = Argument(request);
  eValueBuffer name;
  for (size_t i = 0; i < ItemCount(); ++i) {
    eServer* item = ItemAt(i);
    GetItemName(name, item);
    request.position.Push(name.View(), static_cast<int32_t>(i));
    const bool wanted = marked ? IsItemMarked(item) : !IsItemEnabled(item);
    if (wanted && argument && argument->paths) {
      // The entry is a copy of the current position, so clearing its group flag does not affect
      // the walk. Expanded items are entered even when they are not wanted themselves, as flagged
      // items may lie inside them.
      ePath& path = argument->paths->emplace_back(request.position);
      path.SetGroup(false);
    }
    if (IsExpanded(item)) item->DDA_Handle();
    request.position.Pop();
    request.position.SetGroup(true);
  }
}

// ---------------------------------------------------------------------------
// Declarations

void CheckItemBlockName(std::string_view name) {
  // An item without a name could not be written back: its block would hold
  // no name and end the vector's block early.
  if (name.empty()) ERROR_REPORT("Vector item without a name");
}

bool DeclareItemPointer(const char* name, eServer** item, const eParamHints& hints) {
  return Parameter<eServer*>::Handle(name, *item, hints);
}

// Serves an object that lives inside its owner: it is filled in place and never replaced. Reading
// from the data file ends the call; otherwise the pointer and the display text are delivered
// independently, each only if asked for.
void SetEmbeddedServer(eServer* object) {
  eOperation* operation = CurrentOperation();
  if (!operation) return;
  if (operation->TakeUnpack()) {
    eSDLReader& reader = operation->Reader();
    const eParamHints hints = operation->hints;
    eFreshRecord fresh;
    UnpackServer(reader, object, hints);
    return;
  }
  if (operation->value && operation->request && (operation->request->mode & eRequest::Echo)) {
    operation->value->Set<eServer*>(object);
  }
  if (operation->WantsText()) ServerToText(object, operation->text, operation->hints);
}

// Returns true only when the running request asks for this action, and the caller then performs
// it. While actions are being listed it records the name and returns false, so listing never runs
// anything.
bool DeclareEditorAction(const char* name, const char* argument) {
  eRequest* request = CurrentRequest();
  if (!request || request->IsHandled()) return false;
  auto* vectorArgument = static_cast<eVectorArgument*>(request->argument);
  if (!vectorArgument) return false;
  switch (request->Mode()) {
    case EditorListActions:
      if (vectorArgument->actions) vectorArgument->actions->push_back({name, argument ? argument : ""});
      return false;
    case EditorRunAction:
      // Another action's name leaves the request open for the declarations that follow.
      if (vectorArgument->action != name) return false;
      request->MarkHandled();
      return true;
    default:
      return false;
  }
}

// Gives the part of the target below the current position: with 2 components in the position and 4
// in the target, components 2 and 3. It is empty without a request or when the target goes no
// deeper.
ePath EditorActionPath() {
  ePath path;
  const eRequest* request = CurrentRequest();
  if (!request) return path;
  for (size_t i = request->position.Size(); i < request->target.Size(); ++i) path.Push(request->target[i]);
  path.SetFlags(request->target.GetFlags());
  return path;
}

}  // namespace DDA
