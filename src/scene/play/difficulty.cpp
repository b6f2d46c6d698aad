/*
 * Loads difficulty files into one store of modifier records and scales gameplay values by the
 * factors found there. Loading empties the store, walks the global folder and then the level's,
 * and starts each record from a copy of its base's record when the file names one. Scaling goes
 * from the manager's difficulty name to a record, from the actor's relation to one of its three
 * groups, and from the modifier id to a factor. Both halves meet in the store, so a load has to
 * come before lookups can find anything but neutral factors.
 */
#include "scene/play/difficulty.h"

#include <algorithm>
#include <map>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/unit_constants.h"
#include "io/file_system.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"
#include "scene/actor_services.h"
#include "scene/files/scene_manager.h"
#include "scene/play/play_services.h"
#include "scene/players.h"

namespace Scene::Difficulty {

namespace {

const Core::eNamedEntry<int32_t> kModifierNames[] = {
    {"health", kHealth},
    {"translate_damage", kTranslateDamage},
    {"thickness", kThickness},
    {"accuracy", kAccuracy},
    {"burst", kBurst},
    {"firing_timeout", kFiringTimeout},
    {"grenade_timeout", kGrenadeTimeout},
    {"health_increase", kHealthIncrease},
    {"mounted_mgun", kMountedMgun},
    {"ai_damage", kAiDamage},
    {"cover_damage", kCoverDamage},
    {"cover_hitchance", kCoverHitchance},
    {"crawl_damage", kCrawlDamage},
    {"crawl_hitchance", kCrawlHitchance},
    {"blast_crawl", kBlastCrawl},
    {"blast_crawl_prepared", kBlastCrawlPrepared},
    {"blast_cover_prepared", kBlastCoverPrepared},
    {"blast_squat", kBlastSquat},
    {nullptr, 0},
};

constexpr const char* kGlobalFolder = "/set/difficulty/";

// The names every program knows; only "tactics" is compared against.
const eTag& LevelNames() {
  static const eTag names[] = {eTag("multiplayer"), eTag("easy"), eTag("normal"), eTag("hard"), eTag("tactics")};
  return names[0];
}

// Allocated once and never deleted, so it stays usable while other statics are destroyed. Map
// elements keep their address when others are inserted, so a record reference survives further
// loads until Clear.
std::map<std::string, eModifiers>& Store() {
  static auto* store = new std::map<std::string, eModifiers>;
  return *store;
}

// The group constructor fills every factor with 1.0 and leaves the curves empty, so scaling by
// this record changes nothing.
const eModifiers& DefaultRecord() {
  static const auto* record = new eModifiers;
  return *record;
}

// The files whose loading is under way, innermost last.
std::vector<std::string>& FilesInProgress() {
  static auto* files = new std::vector<std::string>;
  return *files;
}

// The cast to unsigned char keeps bytes above 127 from turning into negative character codes where
// char is signed.
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
  return text;
}

// After the last "/", before the first "." that follows.
std::string BaseName(const std::string& file) {
  // "/set/difficulty/Hard.v2.dl" gives "hard". The folder is cut off before the dot is searched,
  // so a dot in a folder name does no harm.
  const size_t slash = file.find_last_of('/');
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  return Lowered(std::move(base));
}

// LoadFile pastes a base name between the global folder and ".dl", so the name must not carry a
// path of its own.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos && IO::StaysInsideFolder(name);
}

// Pops the file off the list of those in progress, also when reading fails.
struct eInProgress {
  // Guards nest exactly as the LoadFile calls do, so the last entry is the right one to pop.
  // Copying is deleted because a copy would pop a second time.
  explicit eInProgress(std::string key) { FilesInProgress().push_back(std::move(key)); }
  ~eInProgress() { FilesInProgress().pop_back(); }
  eInProgress(const eInProgress&) = delete;
  eInProgress& operator=(const eInProgress&) = delete;
};

void SetFactor(eModifiers& record, eFactorGroup* target, int32_t id, float value) {
  if (target) {
    target->factors[static_cast<size_t>(id)] = value;
    return;
  }
  for (eFactorGroup& group : record.groups) group.factors[static_cast<size_t>(id)] = value;
}

// Points append to those copied from a base, and CoverWeight expects rising distances. A file that
// adds points to an inherited curve must therefore continue beyond the base's last distance.
void AddCoverPoint(eModifiers& record, eFactorGroup* target, const eCoverPoint& point) {
  if (target) {
    target->coverEfficiency.push_back(point);
    return;
  }
  for (eFactorGroup& group : record.groups) group.coverEfficiency.push_back(point);
}

}  // namespace

int32_t FindModifier(const std::string& name) {
  const Core::eNamedEntry<int32_t>* entry = Core::FindNamedEntry(kModifierNames, name.c_str());
  return entry ? entry->value : -1;
}

void eModifiers::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string relation = reader.GetIdent(true);
    if (relation == "any") {
      LoadGroup(*this, nullptr, reader);
    } else if (relation == "neutral") {
      LoadGroup(*this, &groups[RelationNeutral], reader);
    } else if (relation == "enemy") {
      LoadGroup(*this, &groups[RelationEnemy], reader);
    } else if (relation == "ally") {
      LoadGroup(*this, &groups[RelationAlly], reader);
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void LoadGroup(eModifiers& record, eFactorGroup* target, eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "cover_efficiency") {
      // Numbers are taken in pairs: "0 0 50 1" makes the points (0 m, weight 0) and (50 m, weight
      // 1).
      while (reader.Peek(eSDLToken::Number)) {
        eCoverPoint point;
        point.distance = reader.GetFloat();
        point.weight = reader.GetFloat();
        AddCoverPoint(record, target, point);
      }
    } else {
      const int32_t id = FindModifier(name);
      if (id < 0) ERROR_REPORT("unexpected token");
      SetFactor(record, target, id, reader.GetFloat());
    }
    reader.ExpectBlockEnd();
  }
}

const eModifiers& LoadFile(const std::string& file) {
  (void)LevelNames();
  const eResourceName resource(file);
  const std::string key = resource.GetRepositoryKey();
  std::vector<std::string>& inProgress = FilesInProgress();
  // This must run before the guard adds the key, or each file would find itself. If a names b and
  // b names a, the list holds a and b when a is asked for again, and the load stops there.
  if (std::find(inProgress.begin(), inProgress.end(), key) != inProgress.end()) {
    ERROR_RAISE(eFormat("Difficulty base cycle - %1%") << file);
  }
  const eInProgress guard(key);
  const std::string name = BaseName(file);

  eModifiers record;
  eSDLReader reader(resource, "difficulty");
  if (reader.Peek(eSDLToken::String)) {
    const std::string base = Lowered(reader.GetString());
    if (!IsPlainName(base)) ERROR_RAISE(eFormat("Invalid difficulty base - %1%") << base);
    // The store is asked first, so a level file "hard" with base "hard" builds on the global
    // "hard" that LoadAll has already read, instead of looping.
    if (Store().count(base) == 0) LoadFile(kGlobalFolder + base + ".dl");
    record = Store()[base];
  }
  record.Load(reader);
  reader.Close();

  // The record enters the store only when it is complete, so an exception while reading leaves an
  // earlier record of that name untouched.
  eModifiers& stored = Store()[name];
  stored = std::move(record);
  return stored;
}

void LoadFolder(const std::string& folder, uint8_t source) {
  // The names first: a base loaded on the way must not disturb the walk.
  std::vector<std::string> files;
  for (IO::Repository::eIterator it{eResourceName(folder), ".dl"}; it.IsValid(); it.Next()) {
    files.push_back(it.GetName().str());
  }
  for (const std::string& file : files) {
    // The source is set after loading because a record built on a base has copied the base's
    // source too. The stored object itself is not const, so writing through the cast is well
    // defined.
    eModifiers& stored = const_cast<eModifiers&>(LoadFile(file));
    stored.source = source;
  }
}

void LoadAll(const std::string& levelFolder) {
  Clear();
  LoadFolder(kGlobalFolder, 0);
  // The level folder comes second so that its records replace global ones of the same name and can
  // use them as bases.
  if (!levelFolder.empty()) LoadFolder(levelFolder, 1);
}

void LoadAll() {
  const eManager* manager = GetManager();
  LoadAll(manager ? manager->Level().folder : std::string());
}

// Pointers and references to stored records, such as those from Find, are invalid after this.
void Clear() { Store().clear(); }

// Keys are lower case, and the tag's text is compared as it comes.
const eModifiers* Find(const eTag& name) {
  const auto found = Store().find(name.GetText());
  return found == Store().end() ? nullptr : &found->second;
}

bool Exists(const eTag& name) { return Find(name) != nullptr; }

bool IsFromLevelFolder(const eTag& name) {
  const eModifiers* record = Find(name);
  return record && record->source == 1;
}

void ListNames(std::vector<std::string>& list) {
  list.emplace_back();
  for (const auto& [name, record] : Store()) list.push_back(name);
}

const eModifiers& GetRecordInForce() {
  const eManager* manager = GetManager();
  const eModifiers* record = manager ? Find(manager->GetDifficulty()) : nullptr;
  return record ? *record : DefaultRecord();
}

// The health_increase rule runs before the range check: id 10 with relation 2 and no selection
// gives group 1, while relation 3 gives group 0.
size_t GroupOf(int32_t id, int32_t relation, bool selectable) {
  if (id == kHealthIncrease && relation == RelationAlly && !selectable) relation = RelationEnemy;
  if (relation < 0 || relation > 2) relation = RelationNeutral;
  return static_cast<size_t>(relation);
}

const eFactorGroup& GetModifiers(const eActor* actor, int32_t id) {
  const int32_t relation = GetPlayerRelation(GetCurrentPlayer(), ePlayerId(ActorCalls().getPlayer(actor)));
  // The flag is asked only where it matters.
  const bool selectable =
      id != kHealthIncrease || relation != RelationAlly || MoraleCalls().hasTaggedFlag(actor, eTag("select"));
  return GetRecordInForce().groups[GroupOf(id, relation, selectable)];
}

// An id outside 0 to 20 leaves the value alone. With a factor of 0.5, 100 becomes 50.
void Modify(int32_t id, const eActor* actor, float& value) {
  if (id < 0 || id >= kModifierCount) return;
  value *= GetModifiers(actor, id).factors[static_cast<size_t>(id)];
}

// With points (0, 0) and (50, 1), 25 metres gives 0 + 25 / 50 × 1 = 0.5. Distances before the
// first point or past the last take that end's weight, so nothing is extrapolated. The curve must
// hold a point, since front() on an empty vector is undefined.
float CoverWeight(const std::vector<eCoverPoint>& curve, float metres) {
  if (curve.size() == 1) return curve.front().weight;
  const float m = std::max(metres, curve.front().distance);
  size_t reached = 0;
  while (reached < curve.size() && m > curve[reached].distance) ++reached;
  if (reached == curve.size()) return curve.back().weight;
  if (reached == 0) return curve.front().weight;
  const eCoverPoint& a = curve[reached - 1];
  const eCoverPoint& b = curve[reached];
  // Equal distances make a step: the later point's weight holds.
  if (b.distance == a.distance) return b.weight;
  return a.weight + (m - a.distance) / (b.distance - a.distance) * (b.weight - a.weight);
}

void ModifyByDistance(int32_t id, const eActor* actor, float distance, float& value) {
  if (id < 0 || id >= kModifierCount) return;
  const eFactorGroup& group = GetModifiers(actor, id);
  const float factor = group.factors[static_cast<size_t>(id)];
  // The range test relies on the four cover and crawl ids being consecutive, 13 to 16; renumbering
  // them would break it.
  if (id < kCoverDamage || id > kCrawlHitchance || group.coverEfficiency.empty()) {
    value *= factor;
    return;
  }
  const float weight = CoverWeight(group.coverEfficiency, distance / Core::UnitsPerMetre);
  // The weight blends between no effect and the full factor: factor 0.5 at weight 0.5 gives 1 -
  // 0.5 × 0.5 = 0.75, so 100 becomes 75. Weight 0 leaves the value unchanged.
  value *= 1.0f + (factor - 1.0f) * weight;
}

}  // namespace Scene::Difficulty
