#include "entity/files/descriptions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "entity/class_registry.h"
#include "entity/entity.h"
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
// Open addressing over a power-of-two array: a name's hash is read a word at
// a time and kept in its slot, so a question costs one hash, a mask and,
// almost always, one comparison of the name itself. Names are only ever
// added or all forgotten at once, so no slot is ever emptied singly.
class eIndex {
 public:
  size_t size() const { return count_; }

  void clear() {
    slots_.clear();
    mask_ = 0;
    count_ = 0;
  }

  // The name must live as long as its entry (the table's key does).
  void emplace(std::string_view name, eDesc* desc) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place({Hash(name), name.data(), name.size(), desc});
    ++count_;
  }

  eDesc* find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const uint64_t hash = Hash(name);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const eSlot& slot = slots_[at];
      if (!slot.desc) return nullptr;
      if (slot.hash == hash && slot.size == name.size() && std::memcmp(slot.name, name.data(), name.size()) == 0) {
        return slot.desc;
      }
    }
  }

 private:
  struct eSlot {
    uint64_t hash = 0;
    const char* name = nullptr;
    size_t size = 0;
    eDesc* desc = nullptr;  // null: the slot is free
  };

  static uint64_t Word(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  static uint64_t Half(const char* bytes) {
    uint32_t half;
    std::memcpy(&half, bytes, sizeof half);
    return half;
  }
  static uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    return hash ^ (hash >> 32);
  }
  // Every byte counts and the length too; the last word of a name of eight
  // or more overlaps the one before it, a shorter name is read in at most two
  // overlapping halves or three single bytes.
  static uint64_t Hash(std::string_view name) {
    const char* bytes = name.data();
    const size_t size = name.size();
    uint64_t hash = size * 0x9e3779b97f4a7c15ull;
    if (size >= 8) {
      size_t at = 0;
      for (; at + 8 < size; at += 8) hash = Mix(hash, Word(bytes + at));
      hash = Mix(hash, Word(bytes + size - 8));
    } else if (size >= 4) {
      hash = Mix(hash, Half(bytes) | Half(bytes + size - 4) << 32);
    } else if (size > 0) {
      const auto byte = [&](size_t at) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at])); };
      hash = Mix(hash, byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
    }
    hash *= 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 29);
  }

  void Place(const eSlot& entry) {
    size_t at = entry.hash & mask_;
    while (slots_[at].desc) at = (at + 1) & mask_;
    slots_[at] = entry;
  }

  void Grow() {
    std::vector<eSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, eSlot{});
    mask_ = slots_.size() - 1;
    for (const eSlot& slot : old) {
      if (slot.desc) Place(slot);
    }
  }

  std::vector<eSlot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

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
    Index().clear();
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
  if (added) Index().emplace(entry->first, &entry->second);
}

const eDesc* FindDesc(const std::string& name) {
  const eDescs::eTable& table = eDescs::Table();
  const eIndex& index = Index();
  if (index.size() == table.size()) {
    return index.find(name);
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
