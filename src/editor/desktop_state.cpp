#include "editor/desktop_state.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/service.h"
#include "dda/dispatcher.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "editor/dialogs_by_name.h"
#include "editor/services.h"
#include "gui/dda/server_box.h"
#include "gui/dialog_states.h"
#include "gui/services.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/posix_files.h"

namespace SceneEditor::State {

namespace {

bool g_loaded = false;

// A node of the GUI: read through GUI::ReadStateNode, which keeps a damaged
// node to one warning, and written by its own properties. A window state
// (the GUI's, which cannot derive from this class) hears the phases here:
// before a reading it counts as closed (0), after it its window is opened
// when it was open (1); before a
// writing it notes whether the window is open and closes it, so that the
// window stores its place and size (2).
class eForeignNode : public eSerializer {
 public:
  explicit eForeignNode(DDA::eServer* server) : server_(server) {}
  const char* GetServerName() const override { return server_->GetServerName(); }
  void DDA_Handle() override { server_->DDA_Handle(); }
  void Notify(int phase) override {
    auto* window = dynamic_cast<GUI::eWindowState*>(server_);
    if (!window) return;
    const std::string name = window->GetServerName();
    if (phase == 0) {
      // "opened" is written only when true: a file without it means closed.
      window->opened = false;
    } else if (phase == 1) {
      (void)GUI::ShowDialog(name, window->opened);
    } else if (phase == 2) {
      window->opened = GUI::FindDialog(name) != nullptr;
      if (window->opened) (void)GUI::ShowDialog(name, false);
    }
  }
  void ReadBody(eSDLReader& reader) override { GUI::ReadStateNode(*server_, reader); }
  void WriteBody(eSDLWriter& writer) override { DDA::Pack(*server_, writer); }

 private:
  DDA::eServer* server_;
};

// The GUI's nodes already in the tree, by the server they stand for.
std::vector<const DDA::eServer*>& ForeignServers() {
  static auto* servers = new std::vector<const DDA::eServer*>;
  return *servers;
}

void RegisterForeign(DDA::eServer* server, const std::string& path) {
  if (!server) return;
  // A node the GUI registers again (or that waited in its list and is
  // registered as well) keeps its one place.
  std::vector<const DDA::eServer*>& servers = ForeignServers();
  if (std::find(servers.begin(), servers.end(), server) != servers.end()) return;
  servers.push_back(server);
  // The GUI owns the node; the wrapper lives as long as the tree.
  auto* node = new eForeignNode(server);
  eSerializer::Register(node, path);
}

// The nodes the GUI kept while nobody took them.
void AdoptKeptNodes() {
  for (const auto& [path, server] : GUI::KeptStateNodes()) RegisterForeign(server, path);
}

void SendDesktopRead() {
  eEvent event;
  event.id = kEventDesktopRead;
  eEvent::Send(event);
}

void WarnCorrupted(const std::string& path) {
  ERROR_WARNING_FMT(eFormat("desktop settings file (%s) is corrupted") << path);
}

}  // namespace

// --- Nodes --------------------------------------------------------------------------------

eSerializer::~eSerializer() {
  if (parent_) {
    auto& siblings = parent_->children_;
    auto found = std::find(siblings.begin(), siblings.end(), this);
    if (found != siblings.end()) siblings.erase(found);
    parent_ = nullptr;
  }
  std::vector<eSerializer*> children;
  children.swap(children_);
  for (eSerializer* child : children) {
    child->parent_ = nullptr;
    if (child->owned_) delete child;
  }
}

void eSerializer::Append(eSerializer* child, const std::string& name, bool owned) {
  child->name_ = name;
  child->parent_ = this;
  child->owned_ = owned;
  children_.push_back(child);
}

int eSerializer::FindByName(const std::string& name) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (strcasecmp(children_[i]->name_.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

eSerializer* eSerializer::CreateItem(const std::string&) { return new eSerializer(); }

eSerializer* eSerializer::FindOrCreate(const std::string& name, bool* created) {
  const int index = FindByName(name);
  if (created) *created = index < 0;
  if (index >= 0) return children_[static_cast<size_t>(index)];
  eSerializer* child = CreateItem(name);
  Append(child, name, true);
  return child;
}

void eSerializer::Notify(int phase) {
  // A node may leave the tree while it hears a phase: walk a copy.
  const std::vector<eSerializer*> children = children_;
  for (eSerializer* child : children) child->Notify(phase);
}

void eSerializer::ReadBody(eSDLReader& reader) { DDA::Unpack(*this, reader); }

void eSerializer::WriteBody(eSDLWriter& writer) { DDA::Pack(*this, writer); }

void eSerializer::DDA_Handle() {
  DDA::eRequest* request = DDA::CurrentRequest();
  if (request && request->Mode() == (DDA::eRequest::Unpack & 0xFFFF) && !request->target.IsEmpty()) {
    // The block asked for names its node in any case; an unknown name gets
    // a node of its own, which keeps the block for the next save.
    const std::string asked(request->target.Back().Name());
    // A block without a name could only be written back without one, and
    // its values would then read as nodes of their own: it is left unread.
    if (asked.empty()) return;
    eSerializer* child = FindOrCreate(asked);
    if (DDA::DeclareBlock(asked.c_str(), false) == DDA::eOperation::Unpack) {
      child->ReadBody(DDA::CurrentOperation()->Reader());
    }
    return;
  }
  for (eSerializer* child : children_) {
    if (DDA::DeclareBlock(child->name_.c_str(), true) == DDA::eOperation::Pack) {
      child->WriteBody(DDA::CurrentOperation()->Writer());
    }
  }
}

void eSerializer::Register(eSerializer* node, const std::string& path) {
  if (!node) return;
  eSerializer* parent = &Root();
  std::string rest = path;
  for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
    parent = parent->FindOrCreate(rest.substr(0, slash));
    rest = rest.substr(slash + 1);
  }
  parent->Append(node, rest, node->owned_);
}

eSerializer& Root() {
  // Made on first use, so that no node can register before it; never
  // destroyed, as static nodes leave it from their own destructors at exit.
  static eSerializer* root = nullptr;
  if (!root) {
    root = new eSerializer();
    AdoptKeptNodes();
  }
  return *root;
}

void RegisterGuiNode(DDA::eServer* node, const std::string& path) {
  (void)Root();
  RegisterForeign(node, path);
}

namespace {

// The GUI's state nodes join the tree.
const Core::tBinding<void(DDA::eServer*, const std::string&)> g_registerState(GUI::Services::Editor().registerState,
                                                                              &RegisterGuiNode);

}  // namespace

// --- The file ------------------------------------------------------------------------------

std::string DesktopFileName() { return Services::Menus().profileFilePath(kDesktopFile); }

bool IsLoaded() { return g_loaded; }

void ResetLoadedForTests() { g_loaded = false; }

bool ReadDesktop(eSDLReader& reader, const std::string& path) {
  try {
    const Error::eQuietScope quiet;
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "editor_desktop") ERROR_RAISE(eFormat("unexpected token"));
    DDA::Unpack(Root(), reader);
    Root().Notify(1);
    reader.ExpectBlockEnd();
    reader.Close();
  } catch (const Error::eCustom&) {
    WarnCorrupted(path);
    Error::Clear();
    return false;
  }
  return true;
}

void WriteDesktop(eSDLWriter& writer) {
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent("editor_desktop", 0);
  writer << eSDLWriter::NewLine;
  DDA::Pack(Root(), writer);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

void LoadDesktop() {
  g_loaded = true;
  // Nodes the GUI registered while the tree could not take them read too.
  AdoptKeptNodes();
  Root().Notify(0);
  const std::string name = DesktopFileName();
  const std::string path = IO::Repository::GetDiskPath(eResourceName(name));
  // The profile's files are looked for on disk: nothing registers them.
  if (Platform::FileExists(path)) {
    try {
      const Error::eQuietScope quiet;
      IO::eFileStream file(path, IO::eStream::ModeRead);
      if (!file.IsOpen()) ERROR_RAISE(eFormat("can't open %1%") << path);
      eSDLReader reader(file);
      (void)ReadDesktop(reader, name);
    } catch (const Error::eCustom&) {
      // The file would not even open.
      WarnCorrupted(name);
    }
  }
  Error::Clear();
  SendDesktopRead();
}

void SaveDesktop() {
  if (!g_loaded) return;
  const std::string name = DesktopFileName();
  bool saved = false;
  try {
    const Error::eQuietScope quiet;
    // A node that fails to take its state is a failed save, not the end
    // of the page's closing.
    Root().Notify(2);
    // The new file replaces the old one only once it is complete.
    IO::eFileStream file(IO::Repository::GetDiskPath(eResourceName(name)),
                         IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::NoBackup);
    if (file.IsOpen()) {
      {
        eSDLWriter writer(file);
        WriteDesktop(writer);
        writer.Close();
      }
      saved = file.Close();
    }
  } catch (const Error::eCustom&) {
    saved = false;
  }
  if (!saved) ERROR_WARNING_FMT(eFormat("can't save desktop settings file (%s)") << name);
  Error::Clear();
}

}  // namespace SceneEditor::State
