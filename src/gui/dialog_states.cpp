#include "gui/dialog_states.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/operation_record.h"
#include "gui/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace GUI {

namespace DialogState {
namespace {

eKindNode*& KindHead() {
  static eKindNode* head = nullptr;
  return head;
}

std::map<eStateKey, std::unique_ptr<DDA::eServer>>& Store() {
  static std::map<eStateKey, std::unique_ptr<DDA::eServer>> store;
  return store;
}

// Lower case and interned; empty stays the empty tag.
eTag StateTag(const std::string& text) {
  eTag tag;
  tag.InitFromString(text);
  return tag;
}

const eKindNode* FindKind(const char* name) {
  for (const eKindNode* node = KindHead(); node; node = node->next) {
    if (name && strcasecmp(node->name, name) == 0) return node;
  }
  return nullptr;
}

bool HasStatesOf(const eTag& kind) {
  return std::any_of(Store().begin(), Store().end(), [&](const auto& entry) { return entry.first.kind == kind; });
}

}  // namespace

eKindNode::eKindNode(const char* kindName, tCreator kindCreator) : name(kindName), creator(kindCreator) {
  eKindNode** link = &KindHead();
  while (*link) link = &(*link)->next;
  *link = this;
}

eKindNode* FirstKind() { return KindHead(); }

bool eStateKey::Less(const eStateKey& a, const eStateKey& b) {
  // std::string compares its bytes as unsigned char.
  if (a.kind == b.kind) return a.name.GetText() < b.name.GetText();
  return a.kind.GetText() < b.kind.GetText();
}

DDA::eServer* CreateState(const std::string& kind) {
  const eKindNode* node = FindKind(kind.c_str());
  return node && node->creator ? node->creator() : nullptr;
}

DDA::eServer* GetState(const eTag& kind, const eTag& name) {
  const eStateKey key{kind, name};
  auto found = Store().find(key);
  if (found != Store().end()) return found->second.get();
  std::unique_ptr<DDA::eServer> state(CreateState(kind.GetText()));
  if (!state) return nullptr;
  DDA::eServer* created = state.get();
  Store().emplace(key, std::move(state));
  return created;
}

void ReadStates(const eTag& kind, eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eTag name = StateTag(reader.GetString());
    if (DDA::eServer* state = GetState(kind, name)) {
      DDA::Unpack(*state, reader);
    } else {
      reader.SkipBlock(true);
    }
    reader.ExpectBlockEnd();
  }
}

void WriteStates(const eTag& kind, eSDLWriter& writer) {
  for (const auto& [key, state] : Store()) {
    if (!(key.kind == kind)) continue;
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.WriteString(key.name.GetText());
    DDA::Pack(*state, writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

std::vector<std::pair<std::string, std::string>> StoredKeys() {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& entry : Store()) keys.emplace_back(entry.first.kind.GetText(), entry.first.name.GetText());
  return keys;
}

void ClearStates() { Store().clear(); }

void eDialogStateSerializer::DDA_Handle() {
  // Reading: the block asked for names its kind in any case. A kind saved
  // by an older program and no longer registered is taken and skipped, so
  // the kinds after it still load.
  if (DDA::eRequest* request = DDA::CurrentRequest();
      request && request->Mode() == (DDA::eRequest::Unpack & 0xFFFF) && !request->target.IsEmpty()) {
    const std::string asked(request->target.Back().Name());
    const eKindNode* node = FindKind(asked.c_str());
    if (DDA::DeclareBlock(asked.c_str(), false) != DDA::eOperation::Unpack) return;
    eSDLReader& reader = DDA::CurrentOperation()->Reader();
    if (node) {
      ReadStates(StateTag(node->name), reader);
    } else {
      reader.SkipBlock(true);
    }
    return;
  }
  for (const eKindNode* node = KindHead(); node; node = node->next) {
    const eTag kind = StateTag(node->name ? node->name : "");
    if (DDA::DeclareBlock(node->name, HasStatesOf(kind)) == DDA::eOperation::Pack) {
      WriteStates(kind, DDA::CurrentOperation()->Writer());
    }
  }
}

eDialogStateSerializer& Serializer() {
  // Its states go with the store, at exit.
  static eDialogStateSerializer serializer;
  return serializer;
}

}  // namespace DialogState

namespace {

std::vector<std::pair<std::string, DDA::eServer*>>& KeptNodes() {
  static std::vector<std::pair<std::string, DDA::eServer*>> nodes;
  return nodes;
}

}  // namespace

void KeepStateNode(DDA::eServer* node, const std::string& path) {
  for (auto& entry : KeptNodes()) {
    if (entry.first == path) {
      entry.second = node;
      return;
    }
  }
  KeptNodes().emplace_back(path, node);
}

void RegisterStateNode(DDA::eServer* node, const std::string& path) { Services::Editor().registerState(node, path); }

const std::vector<std::pair<std::string, DDA::eServer*>>& KeptStateNodes() { return KeptNodes(); }

namespace {

// After a fault inside a node's block: the reader goes on from the block's
// own '}' (put back for the block's reader), so the nodes after it still
// read. `depth` is the reader's block depth when the node's body began.
void SkipRestOfNode(eSDLReader& reader, int32_t depth) {
  try {
    const Error::eQuietScope quiet;
    if (reader.BlockDepth() < depth) {
      // The faulty token was the node's own '}'.
      if (reader.Current().kind == eSDLToken::BlockEnd) reader.PutBack();
      return;
    }
    while (reader.BlockDepth() > depth) reader.SkipBlock(false);
    reader.SkipBlock(true);
  } catch (const Error::eCustom&) {
    // The text itself breaks off (no '}' to be found): whoever reads the
    // surrounding block reports it.
    Error::Clear();
  }
}

}  // namespace

void ReadStateNode(DDA::eServer& node, eSDLReader& reader) {
  const int32_t depth = reader.BlockDepth();
  try {
    const Error::eQuietScope quiet;
    DDA::Unpack(node, reader);
  } catch (const Error::eCustom& error) {
    ERROR_WARNING_FMT(eFormat("Can't read \"%1%\" completely, the rest keeps its defaults: %2% (%3%)")
                      << node.GetServerName() << error.message << error.location);
    Error::Clear();
    SkipRestOfNode(reader, depth);
  }
}

}  // namespace GUI
