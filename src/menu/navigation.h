// The mission locations the menu pages walk: a tree of campaigns, their
// missions and every map folder that holds missions, built from the folders
// of the resource tree when the GUI starts and again on every reload of the
// game data. The root ("root") takes the folders below "/interface/pages/"
// and then those below "/map/"; every folder on the way to a file becomes a
// location named after it, except a folder named "background" or "mod" and
// everything below it. A location's missions are the ".mi" files of its map
// folder ("map:mission", sorted byte by byte), its scene the first of them;
// a file "background.*" in its folder is its background picture, and the
// missions of its "background/" subfolder give its background scene.
//
// Each location may describe itself in a file of its folder whose base name
// is "interface" (the last such file in walk order): blocks
//   {Location ["child"] properties...}
// where a named block describes (and makes) the child of that name and a
// block without a name the location itself; the properties are the
// location's reflected ones (DDA_Handle). Location files come from mods and
// from other people's maps: a bad block (another keyword, a bad property)
// is an error of the reader naming the file, which Init turns into a
// warning that skips that file, building the tree from the rest. A child
// name that would leave its folder ("..", a drive colon, a leading '/') is
// refused with a warning and its block is read into nothing.
//
// Page scripts move through the tree ("navigation enter NAME" and "exit");
// the menu background shows the current location's background, logo and
// media; the game pages read its outro, training level and picture. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "dda/enumeration.h"
#include "dda/server.h"
#include "menu/media.h"

namespace GUI::Navigation {

// The sides a mission is played for.
enum eSide : int32_t { kSideNone = -1, kSideSoviet = 0, kSideGermany = 1, kSideAllies = 2 };

// A picture, text and media of a location's background, intro or outro.
struct eLocationMedia {
  // "scene", "picture", "media" (a media tree), "text", "video", "audio",
  // declared inside the caller's group.
  void Handle();

  std::string scene;
  std::string picture;
  std::string text;
  std::string video;
  std::string audio;
  std::unique_ptr<eMediaEntry> tree;
};

// The music of a location's game, one file name per moment.
struct eLocationMusic {
  void Handle();

  std::string start, mainLoop, lost, won, danger, skirmish, battle, reinfEnemy, reinfPlayer, winning, losing,
      stealth, clue;
};

class eDP_Location : public DDA::eServer {
 public:
  explicit eDP_Location(const eTag& name, eDP_Location* parent = nullptr);
  ~eDP_Location() override;

  const char* GetServerName() const override { return "location"; }
  // "scene", "difficulty", "side", "training_level", "demo", "enableLogo",
  // "enableCopyright", "enableShutter" and the groups "background",
  // "intro", "outro" and "music".
  void DDA_Handle() override;

  // The names from the first level below the root down to this location,
  // each followed by '/'; empty for the root.
  std::string GetId() const;
  // "mission/" and the identifier.
  std::string GetMissionTextKey() const;
  // The folder of the location: the nearest explicit folder above it, then
  // the names passed on the way down, each with a trailing '/'.
  std::string GetPath() const;

  eDP_Location* FindChild(const eTag& name) const;
  eDP_Location* FindOrCreateChild(const eTag& name);
  // Makes a location of every folder below the folder (the root's explicit
  // folder from now on), then loads the whole tree.
  void LoadTree(const std::string& folder);
  // Reads the location's folder (missions, pictures, its file), then its
  // children's.
  void Load();

  const eTag& GetName() const { return name_; }
  eDP_Location* GetParent() const { return parent_; }
  const std::vector<std::unique_ptr<eDP_Location>>& GetChildren() const { return children_; }

  std::string explicitFolder;
  eLocationMedia background;
  eLocationMedia intro;
  eLocationMedia outro;
  eLocationMusic music;
  std::string scene;
  std::vector<std::string> missions;
  int32_t trainingLevel = 0;
  bool demo = false;
  eTag difficulty;
  eSide side = kSideNone;
  bool enableLogo = false;
  bool enableNotice = false;
  bool enableShutter = false;

 private:
  // The blocks of one location file, into this location and its children.
  void ReadLocationFile(const std::string& file);

  eTag name_;
  eDP_Location* parent_;
  std::vector<std::unique_ptr<eDP_Location>> children_;
};

// Builds the tree anew (GUI start, data reload): the old one goes (its media
// stopped at once), the root is made and loaded from "/interface/pages/"
// and "/map/", and becomes current.
void Init();
// The tree goes; no location is current.
void Shutdown();
eDP_Location* GetRoot();
// Null only outside Init and Shutdown.
eDP_Location* GetCurrentLocation();
// The current location's child of the name (lower-cased) becomes current;
// none is the warning "Page location \"<name>\" not found", nothing moves.
void Enter(const eTag& name);
// The parent becomes current; at the root nothing changes.
void GoUp();
void GoToRoot();
bool IsAtRoot();

// The missions of a map folder below "/map/" that holds its map file "map":
// "map:mission" of each ".mi" file directly in it, in byte order; empty for
// any other folder.
std::vector<std::string> ListMissions(const std::string& folder);
// The smallest text in byte order; empty for an empty list.
std::string PickFirst(const std::vector<std::string>& list);

// Reads the blocks of a location file at the reader into the location (the
// fuzz target's way in; Init reads each file so).
void ReadLocationBlocks(eDP_Location& location, eSDLReader& reader);

}  // namespace GUI::Navigation

template <>
struct DDA::eEnumTraits<GUI::Navigation::eSide> {
  static const DDA::eEnumeration& Get();
};
