/*
 * Builds one tree of locations from two resource folders and remembers which location the menus
 * stand on. Init calls LoadTree twice on the same root, so the second walk adds to the locations
 * of the first and loads them all again. LoadTree derives the tree from file paths, then Load
 * fills each location from its own folder, reads its file and moves on to the children. Properties
 * in a file arrive through DDA_Handle, and named blocks can add children on the way. The root owns
 * the tree and the current pointer only borrows from it, so Shutdown clears both together.
 */
#include "menu/navigation.h"

#include <algorithm>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "scene/files/level_location.h"

namespace GUI::Navigation {

namespace {

// Read by the page scripts: every mission shown as open.
Core::eConsoleVariable s_uiOpenAllMissions("ui_openAllMissions", 0);

constexpr int32_t kLocationKeyword = 252;
eSDLKeyword* g_locationKeywords = nullptr;
const eSDLKeyword g_kwLocation(g_locationKeywords, "Location", kLocationKeyword);

constexpr const char* kPagesFolder = "/interface/pages/";
constexpr const char* kMapsFolder = "/map/";

// The entry with the null name ends the table. kSideNone has no entry, so no name in a file stands
// for it.
const DDA::eEnumEntry kSideNames[] = {{"soviet", kSideSoviet}, {"germany", kSideGermany}, {"allies", kSideAllies},
                                      {nullptr, 0}};

struct eNavigationState {
  std::unique_ptr<eDP_Location> root;
  // Not owned: it points into the tree below root, or is null.
  eDP_Location* current = nullptr;
};

// The state is made on the first call, so it does not depend on the order in which globals are
// initialised.
eNavigationState& NavigationState() {
  static eNavigationState state;
  return state;
}

// An empty name gives a default tag; InitFromString only sees real text.
eTag NameTag(const std::string& name) {
  eTag tag;
  if (!name.empty()) tag.InitFromString(name);
  return tag;
}

std::string LowerCopy(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so each char passes through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A child's name from a location file names a folder below its parent's.
bool StaysInItsFolder(const std::string& name) {
  // The characters are refused anywhere in the name, so "a/b" fails just as "../a" does: a block
  // can only name a direct child.
  return name.find("..") == std::string::npos && name.find(':') == std::string::npos &&
         name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// A media tree of the record, made empty first when it has none.
void ReadMediaParameter(const char* name, std::unique_ptr<eMediaEntry>& tree) {
  // Operations other than Unpack stop here and leave the tree as it is.
  if (DDA::DeclareBlock(name, false) != DDA::eOperation::Unpack) return;
  if (!tree) tree = std::make_unique<eMediaEntry>();
  tree->Read(DDA::CurrentOperation()->Reader());
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

void eLocationMedia::Handle() {
  DDA::Parameter<std::string>("scene", &scene);
  DDA::Parameter<std::string>("picture", &picture);
  ReadMediaParameter("media", tree);
  DDA::Parameter<std::string>("text", &text);
  DDA::Parameter<std::string>("video", &video);
  DDA::Parameter<std::string>("audio", &audio);
}

// Each row ties a key to its field, so a new moment needs both a field in the struct and a row
// here.
void eLocationMusic::Handle() {
  const struct {
    const char* key;
    std::string* field;
  } keys[] = {{"start", &start},         {"main_loop", &mainLoop},       {"lost", &lost},
              {"won", &won},             {"danger", &danger},            {"skirmish", &skirmish},
              {"battle", &battle},       {"reinf_enemy", &reinfEnemy},   {"reinf_player", &reinfPlayer},
              {"winning", &winning},     {"losing", &losing},            {"stealth", &stealth},
              {"clue", &clue}};
  for (const auto& key : keys) DDA::Parameter<std::string>(key.key, key.field);
}

// --- eDP_Location -----------------------------------------------------------------------------

eDP_Location::eDP_Location(const eTag& name, eDP_Location* parent) : name_(name), parent_(parent) {}

eDP_Location::~eDP_Location() = default;

void eDP_Location::DDA_Handle() {
  DDA::Parameter<std::string>("scene", &scene);
  DDA::Parameter<eTag>("difficulty", &difficulty);
  DDA::EnumParameter("side", &side);
  DDA::Parameter<int>("training_level", &trainingLevel);
  DDA::Parameter<bool>("demo", &demo);
  DDA::SwitchParameter("enableLogo", &enableLogo);
  // Key and field differ in name: files say "enableCopyright", code reads enableNotice.
  DDA::SwitchParameter("enableCopyright", &enableNotice);
  DDA::SwitchParameter("enableShutter", &enableShutter);
  const struct {
    const char* group;
    eLocationMedia* record;
  } records[] = {{"background", &background}, {"intro", &intro}, {"outro", &outro}};
  for (const auto& record : records) {
    // EndGroup belongs only to a BeginGroup that returned true; otherwise the record is left
    // untouched.
    if (DDA::BeginGroup(record.group)) {
      record.record->Handle();
      DDA::EndGroup();
    }
  }
  if (DDA::BeginGroup("music")) {
    music.Handle();
    DDA::EndGroup();
  }
}

// Climbs towards the root, putting each name in front, and stops at the root because it has no
// parent: "m1" below "east" gives "m1/", then "east/m1/".
std::string eDP_Location::GetId() const {
  std::string id;
  for (const eDP_Location* at = this; at && at->parent_; at = at->parent_) id = at->name_.GetText() + "/" + id;
  return id;
}

std::string eDP_Location::GetMissionTextKey() const { return "mission/" + GetId(); }

// Climbs like GetId, but stops at the first location with an explicit folder, whose own name is
// not used: with "/map/" on the root, "m1" below "east" gives "/map/east/m1/". LoadTree changes
// the root's folder, so the same location has another path in each walk.
std::string eDP_Location::GetPath() const {
  std::string names;
  const eDP_Location* at = this;
  for (; at && at->explicitFolder.empty(); at = at->parent_) names = at->name_.GetText() + "/" + names;
  return (at ? at->explicitFolder : std::string()) + names;
}

eDP_Location* eDP_Location::FindChild(const eTag& name) const {
  for (const std::unique_ptr<eDP_Location>& child : children_) {
    if (child->name_ == name) return child.get();
  }
  return nullptr;
}

// The one place that adds children, which keeps names unique below a parent. Each child is
// allocated on its own, so pointers handed out earlier stay valid when the vector grows.
eDP_Location* eDP_Location::FindOrCreateChild(const eTag& name) {
  if (eDP_Location* found = FindChild(name)) return found;
  children_.push_back(std::make_unique<eDP_Location>(name, this));
  return children_.back().get();
}

void eDP_Location::LoadTree(const std::string& folder) {
  explicitFolder = eResourceName(folder).c_str();
  // GetPath joins names straight onto this folder, so it must end in '/'.
  if (!explicitFolder.empty() && explicitFolder.back() != '/') explicitFolder += '/';
  for (IO::Repository::eIterator it(eResourceName(explicitFolder), ""); it.IsValid(); it.Next()) {
    const std::string name = it.GetName().c_str();
    if (name.size() <= explicitFolder.size()) continue;
    eDP_Location* at = this;
    size_t start = explicitFolder.size();
    // Only text followed by a '/' becomes a location, which leaves out the file name:
    // "/map/east/m1/a.mi" gives "east" and, below it, "m1".
    for (size_t slash = name.find('/', start); slash != std::string::npos; slash = name.find('/', start)) {
      const std::string segment = name.substr(start, slash - start);
      start = slash + 1;
      if (segment.empty()) continue;
      // The rest of the path is dropped, but the locations already made above this folder stay.
      if (segment == "background" || segment == "mod") break;
      at = at->FindOrCreateChild(NameTag(segment));
    }
  }
  // This also loads the children left by an earlier walk again, now from the new folder.
  Load();
}

void eDP_Location::Load() {
  const std::string folder = GetPath();
  const std::string backgroundFolder = folder + "background/";
  std::string file;
  for (IO::Repository::eIterator it(eResourceName(folder), ""); it.IsValid(); it.Next()) {
    const std::string name = it.GetName().c_str();
    const std::string in = eResourceName::GetPartOf(name, eResourceName::PartFolder);
    // Asked only while the scene is empty, so one found in the first walk or set by a file
    // survives the second. Any file directly in the background folder triggers the listing.
    if (background.scene.empty() && in == backgroundFolder) background.scene = PickFirst(ListMissions(backgroundFolder));
    // The walk also yields files from deeper folders; those are left to the children.
    if (in != folder) continue;
    const std::string base = eResourceName::GetPartOf(name, eResourceName::PartBase);
    if (base == "interface") {
      file = name;
    } else if (base == "background") {
      background.picture = eResourceName::GetPartOf(name, eResourceName::PartNoExtension);
    }
  }
  missions = ListMissions(folder);
  // The second walk (the maps) finds no missions for the campaigns' folders:
  // a scene their files gave in the first stays.
  if (!missions.empty()) scene = PickFirst(missions);
  // The file is read after the missions are listed, so a scene it names replaces the one picked
  // above. It is read before the loop below, so children its blocks create are loaded too, and a
  // child's own file comes after its parent's block about it.
  if (!file.empty()) ReadLocationFile(file);
  for (const std::unique_ptr<eDP_Location>& child : children_) child->Load();
}

void eDP_Location::ReadLocationFile(const std::string& file) {
  try {
    // The scope ends as the error leaves the try block, so the warning below is issued outside it.
    // Whatever was read before the bad block stays in the tree.
    const Error::eQuietScope quiet;
    eSDLReader reader{eResourceName(file)};
    ReadLocationBlocks(*this, reader);
    reader.Close();
  } catch (const Error::eCustom& error) {
    Error::Clear();
    ERROR_WARNING_FMT(eFormat("Location file \"%1%\" skipped: %2%%3%")
                      << file << error.message << (error.location.empty() ? std::string() : " (" + error.location + ")"));
  }
}

void ReadLocationBlocks(eDP_Location& location, eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    reader.PushKeywordList(g_locationKeywords);
    const int32_t keyword = reader.GetKeywordId();
    // Popped before the check, so the list is not in force while the properties are read and an
    // unexpected keyword does not leave it behind.
    reader.PopKeywordList();
    if (keyword != kLocationKeyword) ERROR_REPORT("unexpected token");
    eDP_Location* target = &location;
    std::unique_ptr<eDP_Location> refused;
    if (reader.Peek(eSDLToken::String)) {
      const std::string name = LowerCopy(reader.GetString());
      if (StaysInItsFolder(name)) {
        target = location.FindOrCreateChild(NameTag(name));
      } else {
        ERROR_WARNING_FMT(eFormat("Location \"%1%\" refused: a location's name names no folder outside its own")
                          << name);
        // The block is still unpacked, into a location dropped at the end of this round, so that
        // the reader gets past it to the next block.
        refused = std::make_unique<eDP_Location>(eTag());
        target = refused.get();
      }
    }
    DDA::Unpack(*target, reader);
    reader.ExpectBlockEnd();
  }
}

// --- The tree ---------------------------------------------------------------------------------

void Init() {
  Shutdown();
  // Built apart and installed only after both walks; until then GetRoot returns null.
  auto root = std::make_unique<eDP_Location>(NameTag("root"));
  root->LoadTree(kPagesFolder);
  // The maps come last, so the root keeps "/map/" as its folder and later GetPath calls lead
  // there.
  root->LoadTree(kMapsFolder);
  eNavigationState& state = NavigationState();
  state.root = std::move(root);
  GoToRoot();
}

void Shutdown() {
  eNavigationState& state = NavigationState();
  // The trees the media player may be playing belong to the locations.
  if (state.root) eMedia::Stop(true);
  state.current = nullptr;
  state.root.reset();
}

eDP_Location* GetRoot() { return NavigationState().root.get(); }

eDP_Location* GetCurrentLocation() { return NavigationState().current; }

void Enter(const eTag& name) {
  eNavigationState& state = NavigationState();
  // Without a current location the lookup is skipped and ends in the same warning.
  eDP_Location* child = state.current ? state.current->FindChild(name) : nullptr;
  if (!child) {
    ERROR_WARNING_FMT(eFormat("Page location \"%1%\" not found") << name.GetText());
    return;
  }
  state.current = child;
}

void GoUp() {
  eNavigationState& state = NavigationState();
  if (state.current && state.current->GetParent()) state.current = state.current->GetParent();
}

void GoToRoot() {
  eNavigationState& state = NavigationState();
  state.current = state.root.get();
}

bool IsAtRoot() {
  const eNavigationState& state = NavigationState();
  // Without the first test, two null pointers would compare equal after Shutdown.
  return state.current && state.current == state.root.get();
}

std::vector<std::string> ListMissions(const std::string& folder) {
  std::vector<std::string> list;
  const std::string root = kMapsFolder;
  std::string trimmed = folder;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  // With its slash removed, "/map/" has 4 characters against the root's 5 and is refused;
  // "/map/east" passes and leaves "east" as the map name.
  if (trimmed.size() <= root.size() || trimmed.compare(0, root.size(), root) != 0) return list;
  const std::string within = trimmed + "/";
  if (!IO::Repository::Exists(eResourceName(within + "map"))) return list;
  Scene::eLevelLocation level;
  level.mapName = trimmed.substr(root.size());
  for (IO::Repository::eIterator it(eResourceName(within), ".mi"); it.IsValid(); it.Next()) {
    const std::string name = it.GetName().c_str();
    if (eResourceName::GetPartOf(name, eResourceName::PartFolder) != within) continue;
    const std::string file = eResourceName::GetPartOf(name, eResourceName::PartFileName);
    // Cuts off the three characters of ".mi": "a1.mi" becomes "a1".
    level.missionName = file.substr(0, file.size() - 3);
    list.push_back(level.ToString());
  }
  std::sort(list.begin(), list.end());
  return list;
}

std::string PickFirst(const std::vector<std::string>& list) {
  if (list.empty()) return std::string();
  // Searches for the smallest itself, so the list need not be sorted.
  return *std::min_element(list.begin(), list.end());
}

}  // namespace GUI::Navigation

const DDA::eEnumeration& DDA::eEnumTraits<GUI::Navigation::eSide>::Get() {
  static const DDA::eEnumeration sides{GUI::Navigation::kSideNames, nullptr};
  return sides;
}
