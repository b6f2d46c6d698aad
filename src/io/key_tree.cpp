/*
 * Keeps a tree of named text values and the keys and iterators that reach into it. Paths are cut
 * at '/' one part at a time, each part going to FindChild for a lookup or AddChild for creation.
 * LoadFile empties the root and fills it again by recursion, one level per block. Each node owns
 * its children, while keys hold plain pointers found at construction, so keys below the root must
 * be made anew after a load.
 */
#include "io/key_tree.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"

namespace {

// The size test comes first, so the loop can index both strings by the length of one.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Platform::ToLowerChar(static_cast<unsigned char>(a[i])) !=
        Platform::ToLowerChar(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A path below a parent key; below the root the name alone, so that the key
// can create its node again from the root.
std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

}  // namespace

// --- nodes ------------------------------------------------------------------

eRegistry::eNode* eRegistry::eNode::FindChild(const std::string& childName) const {
  if (childName.empty()) ERROR_REPORT("looking for registry node with empty name");
  for (const auto& child : children) {
    if (SameName(child->name, childName)) return child.get();
  }
  return nullptr;
}

eRegistry::eNode* eRegistry::eNode::FindPath(const std::string& path) const {
  // Walked in a loop: a path read from a file may have any number of parts.
  const eNode* node = this;
  std::string rest = path;
  std::string head;
  while (true) {
    if (rest.empty()) ERROR_REPORT("looking for registry node with empty name");
    const bool more = Core::SplitFirst(rest, head, rest, '/');
    eNode* child = node->FindChild(head);
    // A missing part ends the walk with null, so the parts after it are not looked at.
    if (!child || !more) return child;
    node = child;
  }
}

eRegistry::eNode* eRegistry::eNode::AddChild(const std::string& childName, bool force) {
  if (childName.empty()) ERROR_REPORT("creating registry node with empty name");
  if (!force) {
    if (eNode* existing = FindChild(childName)) return existing;
  }
  // Each child is a separate heap object, so pointers to nodes stay valid when the vector grows.
  children.push_back(std::make_unique<eNode>(childName));
  return children.back().get();
}

eRegistry::eNode* eRegistry::eNode::CreatePath(std::string_view path, bool force) {
  eNode* node = this;
  std::string rest(path);
  std::string head;
  while (true) {
    if (rest.empty()) ERROR_REPORT("creating registry node with empty name");
    const bool more = Core::SplitFirst(rest, head, rest, '/');
    // With force, creating "a/b" twice gives two nodes "a" with one "b" each; without it the
    // second call returns the first "b".
    node = node->AddChild(head, force);
    if (!more) return node;
  }
}

void eRegistry::eNode::Clear() {
  children.clear();
  value.clear();
}

void eRegistry::eNode::Load(eSDLReader& reader) { LoadContent(reader, 0); }

// The depth is this node's distance from the root. At most one value token is taken, and only
// before the child blocks; the closing token is left to the caller.
void eRegistry::eNode::LoadContent(eSDLReader& reader, int depth) {
  if (!reader.Peek(eSDLToken::BlockEnd) && !reader.Peek(eSDLToken::BlockStart)) {
    const eSDLToken& token = reader.Next();
    switch (token.kind) {
      case eSDLToken::Ident:
      case eSDLToken::String:
      case eSDLToken::Float:
      case eSDLToken::Int:
        value = token.text;  // a hexadecimal number arrives as its decimal text
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eSDLToken& token = reader.Next();
    if (token.kind != eSDLToken::Ident && token.kind != eSDLToken::String) ERROR_REPORT("unexpected token");
    // Below a node at depth 2, the name "a/b" puts its last node at 2 + 1 + 1 = 4. The limit is
    // tested before CreatePath, so a name with too many parts creates nothing.
    const int childDepth = depth + 1 + static_cast<int>(std::count(token.text.begin(), token.text.end(), '/'));
    if (childDepth > kMaxLoadDepth) {
      ERROR_RAISE(eFormat("registry blocks nested deeper than %1% levels") << kMaxLoadDepth);
    }
    eNode* child = CreatePath(token.text, true);
    child->LoadContent(reader, childDepth);
    reader.ExpectBlockEnd();
  }
}

void eRegistry::LoadFile(const eResourceName& name) {
  eNode& root = GetRoot();
  // The old content is gone before the reader is made, so a failed load does not bring it back.
  root.Clear();
  eSDLReader reader(name, "registry");
  root.Load(reader);
  reader.Close();
}

eRegistry::eNode* eRegistry::eNode::GetChild(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
  return children[static_cast<size_t>(index)].get();
}

eRegistry::eNode& eRegistry::GetRoot() {
  // Never destroyed: keys held by static objects may still look at it while
  // the program's statics are being torn down. Shut-down clears it.
  static eNode* root = new eNode;
  return *root;
}

// --- keys -------------------------------------------------------------------

eRegistry::eKey::eKey(const std::string& path) : path_(path), base_(&GetRoot()), relative_(path) {
  if (path_.empty()) ERROR_REPORT("registry key is empty");
  node_ = GetRoot().FindPath(path_);
}

// A null pointer becomes the empty path and ends in the same fatal error.
eRegistry::eKey::eKey(const char* path) : eKey(std::string(path ? path : "")) {}

eRegistry::eKey::eKey(const eKey& parent, const std::string& name)
    : path_(JoinPath(parent.path_, name)), base_(parent.GetNode()), relative_(name) {
  node_ = base_->FindPath(name);
}

eRegistry::eKey::eKey(const eKey& parent, int index) {
  eNode* parentNode = parent.GetNode();
  node_ = parentNode->GetChild(index);
  // For an index out of range path_ and base_ stay empty, which is how GetOrCreateNode knows that
  // it cannot create the node.
  if (node_) {
    path_ = JoinPath(parent.path_, node_->name);
    base_ = parentNode;
    relative_ = node_->name;
  }
}

eRegistry::eKey eRegistry::eKey::Root() {
  eKey key;
  key.node_ = &GetRoot();
  return key;
}

eRegistry::eNode* eRegistry::eKey::GetNode() const {
  if (!node_) ERROR_RAISE(eFormat("Registry node '%1%' not found") << path_);
  return node_;
}

eRegistry::eNode* eRegistry::eKey::GetOrCreateNode() {
  if (node_) return node_;
  if (path_.empty() || !base_) ERROR_REPORT("Can't write to indexed node");
  // Without force, ancestors that exist are reused, and a node made through another key since this
  // one was constructed is found, not doubled.
  node_ = base_->CreatePath(relative_, false);
  return node_;
}

// --- iteration --------------------------------------------------------------

eRegistry::eIterator::eIterator(const eKey& parent, int index) : parent_(parent), current_(), index_(index) {
  Seek(index);
}

eRegistry::eIterator eRegistry::eIterator::End(const eKey& parent) {
  // The count is read at each call, so a loop that calls End in its condition also reaches
  // children appended on the way.
  return eIterator(parent, static_cast<int>(parent.GetNode()->ChildCount()));
}

bool eRegistry::eIterator::IsEqual(const eIterator& other) const {
  // Nodes are compared, not paths, so parents spelled in different case still match.
  return parent_.GetNode() == other.parent_.GetNode() && index_ == other.index_;
}

void eRegistry::eIterator::Seek(int position) {
  index_ = position;
  // Past the end the current key is the one of a missing index: no node.
  current_ = eKey(parent_, position);
}
