// The key tree: the program's settings, one process-wide tree of named nodes,
// each with an optional text value and an ordered list of children. It is
// filled from "/set/registry.reg" and from the command line (the subtree
// "cmdline"), and read by every area for its configuration:
//
//   eRegistry::eKey key("camera/distance");
//   if (key.Exists()) Core::StringToFloat(distance, key.GetNode()->value.c_str());
//
// Paths are names joined by '/'; names compare without regard to case. Several
// children may share a name (a list in the file is written as repeated
// blocks): a path finds the first of them, and the others are reached by
// index, usually through eIterator:
//
//   eRegistry::eKey list("editor/colors");
//   for (auto it = eRegistry::eIterator::Begin(list); it != eRegistry::eIterator::End(list); ++it)
//     Use(it.Current().GetNode()->value);
//
// Values are plain text; readers convert what they need themselves.
//
// The tree has no lock: it is built on the main thread at start-up and on a
// data reload, and read by the logical threads, which all run there too.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class eSDLReader;
class eResourceName;

class eRegistry {
 public:
  class eIterator;

  class eNode {
   public:
    explicit eNode(std::string nodeName = {}) : name(std::move(nodeName)) {}
    eNode(const eNode&) = delete;
    eNode& operator=(const eNode&) = delete;

    // The first child whose name equals the given one without regard to
    // case, or null. An empty name is a fatal error.
    eNode* FindChild(const std::string& childName) const;
    // The node at a '/'-separated path below this one, or null. An empty
    // component (a leading, doubled or trailing '/') is a fatal error.
    eNode* FindPath(const std::string& path) const;
    // Unless force, the first child of that name when there is one; otherwise
    // a new child with that name and no value, appended.
    eNode* AddChild(const std::string& childName, bool force);
    // AddChild for each component of the path; with force every component is
    // a new node.
    eNode* CreatePath(std::string_view path, bool force);
    // Destroys every child and empties the value; the name stays.
    void Clear();
    // Reads the node's content from a data file: an optional value token, then
    // child blocks named by an identifier or string (a '/'-separated name
    // creates the whole chain). Repeated blocks become separate children in
    // file order.
    void Load(eSDLReader& reader);

    // How deeply a file may nest blocks (a '/'-separated block name counts
    // each of its parts), so that a damaged file ends in an error rather than
    // a stack overflow.
    static constexpr int kMaxLoadDepth = 256;

    size_t ChildCount() const { return children.size(); }
    // The index-th child, or null when the index is out of range.
    eNode* GetChild(int index) const;

    std::string name;                              // as written, case kept
    std::string value;                             // empty when none
    std::vector<std::unique_ptr<eNode>> children;  // creation order; names may repeat

   private:
    void LoadContent(eSDLReader& reader, int depth);
  };

  // A handle on one node by path, for use on the stack. The node is looked up
  // when the key is made and cached; a key made before its node exists stays
  // without a node until GetOrCreateNode. A key whose node was destroyed
  // (eNode::Clear of an ancestor) must not be used again.
  class eKey {
   public:
    // The node at the path from the root; an empty path is a fatal error.
    explicit eKey(const std::string& path);
    explicit eKey(const char* path);
    // The node at `name` (a name or a path) below the parent, which must
    // exist.
    eKey(const eKey& parent, const std::string& name);
    eKey(const eKey& parent, const char* name) : eKey(parent, std::string(name ? name : "")) {}
    // The index-th child of the parent, which must exist. Out of range: a key
    // without node and without path, which cannot be created.
    eKey(const eKey& parent, int index);
    // The root: empty path.
    static eKey Root();

    [[nodiscard]] bool Exists() const { return node_ != nullptr; }
    // The node; a missing one is the fatal error "Registry node '<path>' not
    // found".
    eNode* GetNode() const;
    // The node, created (with any missing ancestors) when it is missing.
    eNode* GetOrCreateNode();
    const std::string& GetPath() const { return path_; }

   private:
    friend class eIterator;
    eKey() = default;

    std::string path_;
    eNode* node_ = nullptr;
    // Where GetOrCreateNode creates the node: `relative_` below `base_`. A key
    // made below another key remembers the parent's node, so a child of the
    // second of two equally named siblings is created under that sibling and
    // not under the first one that the full path would find.
    eNode* base_ = nullptr;
    std::string relative_;
  };

  // Walks the children of one key, including children that share a name.
  class eIterator {
   public:
    // The parent's node must exist.
    eIterator(const eKey& parent, int index);
    static eIterator Begin(const eKey& parent) { return eIterator(parent, 0); }
    static eIterator End(const eKey& parent);

    // Same parent node and same index: the loop's end test.
    [[nodiscard]] bool IsEqual(const eIterator& other) const;
    // Makes the child at the index current.
    void Seek(int position);

    const eKey& Current() const { return current_; }
    int Index() const { return index_; }

    eIterator& operator++() {
      Seek(index_ + 1);
      return *this;
    }
    bool operator==(const eIterator& other) const { return IsEqual(other); }
    bool operator!=(const eIterator& other) const { return !IsEqual(other); }

   private:
    eKey parent_;
    eKey current_;
    int index_ = 0;
  };

  // The root node (empty name), made on first use and kept for the whole run.
  static eNode& GetRoot();

  // Clears the root and reads the key-tree file into it: one outer block with
  // the signature "registry" whose content is the root's content.
  static void LoadFile(const eResourceName& name);
  static constexpr const char* kFileName = "/set/registry.reg";
};
