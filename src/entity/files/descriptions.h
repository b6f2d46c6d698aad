// Entity descriptions: one ".def" file below "/entity/" per kind of entity
// (a soldier, a tank, a tree, an effect), named by the file's base name. The
// table knows every description once the game data is loaded (Init) and
// turns a description into its prototype the first time it is asked for:
// an entity of the class the file names, loaded from the file and kept for
// the life of the description, which spawning and every other user copies.
//
//   {entity                       ; or {Tank game_entity: the last word is the class
//       {Skeleton "/model/crate.bone"}
//       {Constrain ground}
//   }
//
// Descriptions come from data and mods: a description that fails to load
// yields no prototype and says so in one error line naming it, the message
// and where it was read; it is read again at its next use, and the program
// goes on.
#pragma once

#include <map>
#include <string>

#include "platform/counted_ref.h"

class eEntity;
class eSDLReader;
class eSDLWriter;

namespace Entity {

namespace Raw {

struct eDesc {
  std::string file;  // the repository name of the ".def" file
  tRef<eEntity> prototype;
};

class eDescs {
 public:
  using eTable = std::map<std::string, eDesc>;

  // Releases every prototype in name order; with removeAll, forgets the
  // descriptions as well.
  static void Clear(bool removeAll);
  // The descriptions in name order. They come and go through AddDesc and
  // Clear, which keep the index by name that FindDesc asks.
  static eTable& Table();
};

// Forgets every description, then registers each ".def" file below
// "/entity/" in name order.
void Init();
// Registers the file under its base name; a name already known keeps its
// first file and warns "Entity redefinition: %1%".
void AddDesc(const std::string& file);
// The description of exactly that name, or null.
const eDesc* FindDesc(const std::string& name);
// The description's prototype (the table keeps it), loaded on first use;
// null for an empty or unknown name, and for a description that failed to
// load.
eEntity* GetPrototype(const std::string& name);
// Reads "{", the class words, the body and "}" into a new entity of the
// class, stored in `out` as soon as it exists.
void Parse(eSDLReader& reader, tRef<eEntity>& out, const std::string& name);
// Lets the cached prototype go: the next use reads the file again.
void ReleasePrototype(const std::string& name);

}  // namespace Raw

// Writes the entity against its description's prototype; an entity whose
// description yields none is written against a default entity of its class
// (every key that differs from the defaults), with the warning "No prototype
// for entity %1%".
void WriteEntity(eSDLWriter& writer, eEntity& entity);

}  // namespace Entity
