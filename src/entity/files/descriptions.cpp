#include "entity/files/descriptions.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "entity/class_registry.h"
#include "entity/entity.h"
#include "io/key_index.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace Entity::Raw {

namespace {

// Descriptions being parsed on this thread: one that asks for its own
// prototype while it loads (a "SkeletonSrc" naming itself) gets none.
thread_local std::vector<std::string> t_parsing;

struct eParsingScope {
  explicit eParsingScope(const std::string& name) { t_parsing.push_back(name); }
  ~eParsingScope() { t_parsing.pop_back(); }
  eParsingScope(const eParsingScope&) = delete;
  eParsingScope& operator=(const eParsingScope&) = delete;
};

// The descriptions by name beside the table, whose name order the editor
// lists: a save or a load asks for every entity's description, and the
// table is searched by string comparisons at each of a dozen levels. AddDesc
// and Clear, which alone change the table, keep it; while its size is not
// the table's (the table changed behind their back), the table is searched.
// Names are only ever added or all forgotten at once.
using eIndex = IO::tKeyIndex<eDescs::eTable::value_type>;

eIndex& Index() {
  static auto* index = new eIndex;
  return *index;
}

}  // namespace

eDescs::eTable& eDescs::Table() {
  static auto* table = new eTable;
  return *table;
}

void eDescs::Clear(bool removeAll) {
  // A prototype's shut-down may ask for other descriptions: collect first.
  std::vector<std::string> names;
  for (const auto& [name, desc] : Table()) names.push_back(name);
  for (const std::string& name : names) ReleasePrototype(name);
  if (removeAll) {
    Table().clear();
    Index().Clear();
  }
}

void Init() {
  eDescs::Clear(true);
  for (IO::Repository::eIterator it("/entity/", ".def"); it.IsValid(); it.Next()) AddDesc(it.GetName().str());
}

void AddDesc(const std::string& file) {
  const std::string name = eResourceName(file).GetPart(eResourceName::PartBase);
  const auto [entry, added] = eDescs::Table().try_emplace(name, eDesc{file, nullptr});
  if (!added) ERROR_WARNING_FMT(eFormat("Entity redefinition: %1%") << name);
  if (added) Index().Insert(&*entry);
}

const eDesc* FindDesc(const std::string& name) {
  const eDescs::eTable& table = eDescs::Table();
  const eIndex& index = Index();
  if (index.size() == table.size()) {
    eDescs::eTable::value_type* entry = index.Find(name);
    return entry ? &entry->second : nullptr;
  }
  const auto found = table.find(name);
  return found == table.end() ? nullptr : &found->second;
}

eEntity* GetPrototype(const std::string& name) {
  if (name.empty()) return nullptr;
  const eDesc* desc = FindDesc(name);
  if (!desc) return nullptr;
  if (desc->prototype) return desc->prototype.Get();
  if (std::find(t_parsing.begin(), t_parsing.end(), name) != t_parsing.end()) return nullptr;
  const std::string file = desc->file;
  tRef<eEntity> entity;
  try {
    // A broken description costs the editor that description, not the run.
    const Error::eQuietScope quiet;
    const eParsingScope parsing(name);
    eSDLReader reader{eResourceName(file)};
    Parse(reader, entity, name);
    reader.Close();
  } catch (const Error::eCustom& error) {
    char line[2048];
    Core::Sprintf(line, sizeof line, "Can't load entity \"%s\": %s(%s)", name.c_str(), error.message.c_str(),
                  error.location.c_str());
    Core::eLogMessage(Core::eLogMessage::Error) << line << "\n";
    entity.Reset();
    Error::Clear();
    return nullptr;
  }
  Error::Clear();
  // Looked up again: loading may have registered descriptions.
  const auto found = eDescs::Table().find(name);
  if (found == eDescs::Table().end()) return nullptr;
  found->second.prototype = entity;
  return entity.Get();
}

void Parse(eSDLReader& reader, tRef<eEntity>& out, const std::string& name) {
  out.Reset();
  reader.ExpectBlockStart();
  std::string className = reader.GetIdent();
  if (reader.Peek(eSDLToken::Ident)) className = reader.GetIdent(true);
  const eClassRegistration* registration = eClassRegistration::Find(className.c_str());
  if (!registration) ERROR_REPORT("unknown entity type");
  out = registration->create();
  out->SetDescName(name);
  out->SendEvent(eEntity::EventLoadBegin);
  out->Load(reader);
  out->SendEvent(eEntity::EventLoadEnd);
  reader.ExpectBlockEnd();
}

void ReleasePrototype(const std::string& name) {
  const auto found = eDescs::Table().find(name);
  if (found == eDescs::Table().end() || !found->second.prototype) return;
  tRef<eEntity> prototype = std::move(found->second.prototype);
  prototype->Shutdown();
}

}  // namespace Entity::Raw
