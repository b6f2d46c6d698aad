// The dialog-state store: what dialog boxes remember of themselves from one
// run of the editor to the next (their placement, a selection). Each memory
// is a small reflected object, a dialog state, kept in one program-wide
// store under a key of its kind and the dialog's state name, both lower
// case. The kinds are registered by the classes that own them (the dialog
// boxes), each with a creator.
//
// The store is the node "dialog_states" of the editor's state tree (the
// desktop settings file of the editor): its serializer declares one block
// per registered kind, in registration order, whose body is a block per
// state, sorted by name: {"name" properties...}. A kind that is no longer
// registered is skipped when read; states of such a kind stay in memory but
// are not written.
//
// The GUI hands its state nodes to the editor's tree through the service
// group "Editor framework (for the GUI)"; unbound, it keeps them in its own
// list. A node is read under a quiet error scope (ReadStateNode): a damaged
// node costs a warning and its states after the damage, never the other
// nodes of the settings file or the start of the editor.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tag.h"
#include "dda/server.h"

class eSDLReader;
class eSDLWriter;

namespace GUI {

namespace DialogState {

using tCreator = DDA::eServer* (*)();

// One registered kind; a static of the owning class's file appends itself.
struct eKindNode {
  eKindNode(const char* kindName, tCreator kindCreator);
  eKindNode(const eKindNode&) = delete;
  eKindNode& operator=(const eKindNode&) = delete;

  const char* name;
  tCreator creator;
  eKindNode* next = nullptr;
};
// The first registered kind (then each node's next).
eKindNode* FirstKind();

struct eStateKey {
  eTag kind;
  eTag name;
  // The same kind: by name; else by kind name. Bytes compare unsigned.
  static bool Less(const eStateKey& a, const eStateKey& b);
  bool operator<(const eStateKey& other) const { return Less(*this, other); }
};

// The stored state, or a new one of the kind inserted under the key; null
// for a kind nobody registered.
DDA::eServer* GetState(const eTag& kind, const eTag& name);
// A new state of the first kind of that name in any case; null for none.
DDA::eServer* CreateState(const std::string& kind);
// The state blocks at the reader's position, into the store.
void ReadStates(const eTag& kind, eSDLReader& reader);
// The kind's states in key order.
void WriteStates(const eTag& kind, eSDLWriter& writer);
// Every stored key, in order (kind, name).
std::vector<std::pair<std::string, std::string>> StoredKeys();
// Deletes every stored state.
void ClearStates();

// The node "dialog_states" of the editor's state tree.
class eDialogStateSerializer : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "dialog_states"; }
  void DDA_Handle() override;
};
eDialogStateSerializer& Serializer();

}  // namespace DialogState

// Attaches the node to the editor's state tree under the '/'-separated path
// (through the service group), or keeps it in the GUI's own list while
// unbound. GUI::Init registers "dialog_states".
void RegisterStateNode(DDA::eServer* node, const std::string& path);
// The nodes the GUI kept itself, by path.
const std::vector<std::pair<std::string, DDA::eServer*>>& KeptStateNodes();
// DDA::Unpack of the node under a quiet error scope: a fault in the text is
// one warning with its place; what was read before it stays, and the rest of
// the node's block is skipped whole, so that the reader stands before the
// block's '}' and whatever follows the node still reads.
void ReadStateNode(DDA::eServer& node, eSDLReader& reader);

}  // namespace GUI
