// The editor desktop state: how the designer left the editor (open windows,
// tool and bar settings, changed console variables, the camera view and the
// player of every map and mission), kept in one tree of named state nodes
// that is read from "editor_desktop.set" in the current user profile's folder
// when the editor's game page is created (LoadDesktop) and written back when
// the page closes (SaveDesktop).
//
// A class that keeps state derives from eSerializer, registers itself under a
// '/'-separated path (the steps before the last are plain nodes the tree
// makes and owns) and declares its state as reflected properties. Nodes of
// the GUI, which cannot derive from this class, register through the GUI's
// "Editor framework" group and are read through GUI::ReadStateNode, which
// confines a damaged node to one warning. Nodes registered before the tree
// existed wait in the GUI's own list and are adopted when the tree is made.
//
// Each node hears three phases (Notify): 0 before every reading (take note
// of start-up values), 1 after a reading without error (give the read state
// back to the program), 2 before writing (take the state from the program).
//
// The file is one block: "{editor_desktop" (read in any letter case) and the
// root's children, each a block under its node name. A block no node of this
// run bears is read into a plain node the tree owns and written back at the
// next save. A file that cannot be read logs "desktop settings file (<path>)
// is corrupted" and keeps what was read before the damage; a file that cannot
// be written logs "can't save desktop settings file (<path>)" and the old
// file stays. Event 126 follows every reading. Nothing is saved in a run that
// never read the desktop.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "dda/server.h"

class eSDLReader;
class eSDLWriter;

namespace SceneEditor::State {

inline constexpr const char* kDesktopFile = "editor_desktop.set";
inline constexpr int kEventDesktopRead = 126;

class eSerializer : public DDA::eServer {
 public:
  eSerializer() = default;
  // Leaves the parent's list and deletes the children the tree owns.
  ~eSerializer() override;
  eSerializer(const eSerializer&) = delete;
  eSerializer& operator=(const eSerializer&) = delete;

  const char* GetServerName() const override { return "editor state"; }
  // The children, each a block under its name; reading a name no child
  // bears makes one (CreateItem).
  void DDA_Handle() override;
  // Forwards the phase to every child in list order.
  virtual void Notify(int phase);
  // A new child for a name read from the file: a plain owned node.
  virtual eSerializer* CreateItem(const std::string& name);
  // The block body of the node: its properties (DDA::Unpack / DDA::Pack).
  virtual void ReadBody(eSDLReader& reader);
  virtual void WriteBody(eSDLWriter& writer);

  // Hangs the node into the tree below the root; intermediate steps are
  // found or made as plain owned nodes. A name already there is appended
  // again (look-ups find the earlier one).
  static void Register(eSerializer* node, const std::string& path);

  // The index of the first child of that name in any case, or -1.
  int FindByName(const std::string& name) const;
  // The child of that name, made (and appended) when missing.
  eSerializer* FindOrCreate(const std::string& name, bool* created = nullptr);
  eSerializer* GetChild(size_t index) const { return children_[index]; }
  size_t GetChildCount() const { return children_.size(); }
  eSerializer* GetParent() const { return parent_; }
  const std::string& GetName() const { return name_; }
  bool IsOwned() const { return owned_; }

 protected:
  void Append(eSerializer* child, const std::string& name, bool owned);

 private:
  std::vector<eSerializer*> children_;
  eSerializer* parent_ = nullptr;
  bool owned_ = false;
  std::string name_;
};

// The root (made on first use; the GUI's waiting nodes are adopted then,
// and again at every reading).
eSerializer& Root();
// A node of the GUI joins the tree under the path (the GUI's "Editor
// framework" entry); a node already in it keeps its one place.
void RegisterGuiNode(DDA::eServer* node, const std::string& path);
// Reads the desktop file, sends 126.
void LoadDesktop();
// Writes the desktop file when the desktop was read in this run.
void SaveDesktop();
// The desktop file's resource name.
std::string DesktopFileName();
// Whether a reading happened in this run.
bool IsLoaded();

// For tests and the fuzz target: the tree from a reader and into a writer,
// the outer block included, with the phases and the quiet error handling of
// LoadDesktop (false when the text was damaged), and the root's children
// written.
bool ReadDesktop(eSDLReader& reader, const std::string& path);
void WriteDesktop(eSDLWriter& writer);
// Forgets the loaded flag (tests).
void ResetLoadedForTests();

}  // namespace SceneEditor::State
