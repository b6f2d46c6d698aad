/*
 * Decides, for each declaration a class makes while its handler runs, whether the calling thread's
 * current request concerns it, and prepares the thread's operation record for the typed handler
 * that follows. The request's position path is the shared state: entering a group pushes a name,
 * leaving it pops one, and targets and listing paths are worked out from it. Targeted requests
 * stop at the first match by marking the request handled, while list, apply and pack requests go
 * on through the later declarations.
 */
#include "dda/dispatcher.h"

#include <cstring>
#include <string>

#include "dda/raw_accessors.h"
#include "dda/type_registry.h"
#include "dda/value.h"

namespace DDA {

namespace {

// The path of a declaration in a listing: the position and the name, naming
// a property. An unnamed declaration adds a component only with FlagNode.
// Built in `path` (empty) with room for the name from the start: a listing
// makes one per entry.
void SetListingPath(ePath& path, const eRequest& request, const char* name, const eParamHints& hints) {
  const ePath& position = request.position;
  path.Reserve(position.Size() + 1);
  for (const ePathItem& item : position.Items()) path.Push(item);
  path.SetFlags(position.GetFlags());
  if (name[0] != '\0') {
    path.Push(name);
  } else if (hints.GetFlag(eParamHints::FlagNode)) {
    path.Push("");
  }
  // The flags copied from the position may mark a group; a listed property must not carry that
  // mark.
  path.SetGroup(false);
}

// The target as the type-mismatch message names it.
std::string TargetText(const eRequest& request) { return request.target.ToString(); }

}  // namespace

int DeclareParameter(const char* name, const std::type_info* type, const eParamHints& hints) {
  eOperation* operation = CurrentOperation();
  if (!operation) return eOperation::None;
  // Reset comes before any test of the request, because the previous declaration's operation ends
  // here even when this one takes no part.
  operation->Reset();

  eRequest* request = CurrentRequest();
  if (!request) return eOperation::None;
  const uint32_t mode = request->mode;
  if ((mode & eRequest::Handled) || !(mode & eRequest::PropertyFamily)) return eOperation::None;

  switch (mode & 0xFFFF) {
    case eRequest::Get:
    case eRequest::Set: {
      if (!request->TargetsDeclaration(name)) break;
      const bool get = (mode & 0xFFFF) == eRequest::Get;
      if (request->type) {
        CheckPropertyType(get ? "get property" : "set property", TargetText(*request).c_str(), type, request->type);
      }
      operation->Begin(get ? eOperation::Get : eOperation::Set, request->Value(), &request->text, hints);
      request->MarkHandled();
      break;
    }
    case eRequest::Unpack:
      if (!request->TargetsDeclaration(name)) break;
      operation->BeginNamed(eOperation::Unpack, name, hints);
      request->MarkHandled();
      break;
    case eRequest::List: {
      if (!request->listing) break;
      // The operation points straight into the new entry, so what the handler delivers lands in
      // the listing. The request is not marked handled, which lets later declarations add theirs.
      eListEntry& entry = request->listing->emplace_back();
      SetListingPath(entry.path, *request, name, hints);
      entry.value.hints = hints;
      operation->Begin(eOperation::Get, &entry.value, &entry.text, hints);
      break;
    }
    case eRequest::Apply: {
      if (!request->listing) break;
      ePath path;
      SetListingPath(path, *request, name, hints);
      // A declaration without an entry keeps its field: no operation is begun for it.
      if (eListEntry* entry = FindListEntry(*request->listing, path)) {
        operation->Begin(eOperation::Set, &entry->value, &entry->text, hints);
      }
      break;
    }
    case eRequest::Pack:
      if (hints.IsWritten()) operation->BeginNamed(eOperation::Pack, name, hints);
      break;
    default:
      break;
  }
  return operation->code;
}

bool BeginGroup(const char* name) {
  eRequest* request = CurrentRequest();
  if (!request) return false;
  if (request->mode & eRequest::Targeted) {
    if (request->IsHandled()) return false;
    const size_t depth = request->position.Size();
    // The last component of a property path names the property, not a group. For "video" then
    // "full_screen" the limit is 1: "video" is entered at depth 0, and a group inside it, at depth
    // 1, is refused.
    size_t limit = request->target.Size();
    if (limit > 0 && !request->target.IsGroup()) --limit;
    if (limit == 0 || depth >= limit) return false;
    if (request->target[depth].Name() != std::string_view(name)) return false;
  }
  request->position.Push(name);
  return true;
}

// Call this only after BeginGroup returned true; after a refusal it would pop the enclosing
// group's name.
void EndGroup() {
  eRequest* request = CurrentRequest();
  if (!request || request->position.IsEmpty()) return;
  request->position.Pop();
  request->position.SetGroup(true);
}

int DeclareBlock(const char* name, bool write) {
  eRequest* request = CurrentRequest();
  if (!request) return eOperation::None;
  const uint32_t low = request->mode & 0xFF;
  // Only unpack (0x304) and pack all (0x605) end in these low bytes, so a block adds no entry to a
  // listing.
  if (low != 4 && low != 5) return eOperation::None;
  eParamHints hints;
  hints.SetEditor(eParamHints::EditorHidden);
  hints.SetFlag(eParamHints::FlagWrite, write);
  return DeclareParameter(name, &typeid(void), hints);
}

void DeclareGroupItem(bool keepEmptyName) {
  eParamHints hints;
  hints.SetEditor(eParamHints::EditorPlain);
  hints.SetFlag(eParamHints::FlagGroupItem, true);
  hints.SetFlag(eParamHints::FlagWrite, false);
  hints.SetFlag(eParamHints::FlagNode, keepEmptyName);
  if (DeclareParameter("", &typeid(std::string), hints) == eOperation::Get) GetString(std::string());
}

}  // namespace DDA
