// libFuzzer target: arbitrary bytes read as a model (the body of a "bone"
// block, first byte 0) or as an entity description (first byte 1; a
// "game_entity" description reads zones, the game-entity keys, "Volume"
// blocks whose materials a small table of "wood" and "steel" resolves,
// "Armor" blocks with their settings and saved wounds, and "Extender" blocks
// of two kinds registered here and of the library's own kinds: lamps, mines,
// stuff holders (over a small stuff table, "rifle" and "bullets", whose
// items write their stuff and amount), burning (saves that ask for its
// state), bone rotators, windows, details, speakers, enumerators, map and
// spawn points, railway pieces, slicers, grass, structures and their parts,
// and land extenders, which press into a small territory of 8 x 8 cells
// beside a map entity;
// identities are one player number; an "fx" description is
// an effect entity), then the entity spawned into a scene of two spatial
// storages, given three quants of its extenders, written against its
// prototype (with the instance state), read into a fresh copy of the
// prototype and written again, twice. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang, a sanitizer report, a work context left
// on the thread's stack, or a second write that differs from the third (what
// the format writes must read back to itself) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bone/skeleton.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "entity/entity.h"
#include "entity/extenders/extender.h"
#include "entity/extenders/extender_services.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/land/land_extender.h"
#include "entity/land/land_services.h"
#include "entity/services.h"
#include "geometry/spatial_storage.h"
#include "io/buffer_stream.h"
#include "io/keyword_list.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"

namespace {

eSDLKeyword* g_fuzzKeywords = nullptr;
const eSDLKeyword g_fuzzLevel(g_fuzzKeywords, "Level", 1);

// An extender kind with a key of its own, which a scene entity may add and
// which is written where it differs from the description's.
class eFuzzLevelExtender : public Entity::eExtender {
 public:
  eFuzzLevelExtender() { Subscribe(2, true); }
  bool IsFixed() const override { return false; }
  void Read(int32_t phase, eSDLReader& reader) override {
    if (phase != PhaseBlock) return;
    reader.PushKeywordList(g_fuzzKeywords);
    if (!reader.Peek(eSDLToken::Keyword)) {
      reader.PopKeywordList();
      eResource::Read(phase, reader);
      return;
    }
    (void)reader.GetKeywordId();
    level_ = reader.GetInt();
    if (reader.Peek(eSDLToken::Int)) SetQuantable(reader.GetInt() != 0);
    reader.PopKeywordList();
  }
  void Write(eSDLWriter& writer, const Entity::eExtender* reference) override {
    const auto* other = dynamic_cast<const eFuzzLevelExtender*>(reference);
    if (other && other->level_ == level_) return;
    writer.PushKeywordList(g_fuzzKeywords);
    writer.OpenBlock(1);
    writer.Stream().WriteInt(level_);
    writer << eSDLWriter::EndBlock;
    writer.PopKeywordList();
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eFuzzLevelExtender(), kAdoptRef); }
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eExtender::CopyFrom(source, flags);
    level_ = static_cast<const eFuzzLevelExtender&>(source).level_;
    return this;
  }

 private:
  int32_t level_ = 0;
};

// A kind of one object shared by every copy, which only a description may
// add.
class eFuzzSharedExtender : public Entity::eExtender {
 public:
  eFuzzSharedExtender() { Subscribe(14, true); }
};

const Entity::eExtenderRegistrar g_fuzzLevelKind("level", &Entity::MakeExtender<eFuzzLevelExtender>);
const Entity::eExtenderRegistrar g_fuzzSharedKind("shared", &Entity::MakeExtender<eFuzzSharedExtender>);

eSpatialStorage& FuzzStorage(int32_t kind) {
  static auto* storages = [] {
    auto* made = new eSpatialStorage[2];
    for (int i = 0; i < 2; ++i) made[i].Init(Box3(Vec3(-4000, -4000, -1000), Vec3(4000, 4000, 1000)));
    return made;
  }();
  return storages[kind == 2 ? 1 : 0];
}

// The stuff table, the items and the identities of the extenders.
struct eFuzzIdentity {
  int32_t player = 255;
};
struct eFuzzItem {
  Entity::eItemData data;
};
const char* const kFuzzStuffNames[] = {"rifle", "bullets"};
const eStuff* FuzzStuff(int index) { return reinterpret_cast<const eStuff*>(&kFuzzStuffNames[index]); }
int FuzzStuffIndex(const eStuff* stuff) {
  return static_cast<int>(reinterpret_cast<const char* const*>(stuff) - kFuzzStuffNames);
}

// The territory the land extenders press into: 8 x 8 cells of 10 units;
// an added extender writes everywhere, a removed one nothing.
void BindTerritory() {
  static Entity::eHeightCell* cells = new Entity::eHeightCell[64];
  static eGameEntity* map = new eGameEntity();
  Entity::eTerritoryCalls& territory = Entity::TerritoryCalls();
  territory.hasTerritory.Bind([] { return true; });
  territory.getCells.Bind([] {
    Entity::eHeightCells view;
    view.width = view.height = 8;
    view.cellSize = 10;
    view.cells = cells;
    return view;
  });
  territory.addLandExtender.Bind([](Entity::eLandExtender* land) { land->Modify(nullptr); });
  territory.getMapEntity.Bind([] { return map; });
  territory.findTerrainPP.Bind([](const std::string& name) { return name == "grass" ? 2 : -1; });
}

void BindExtenderNeighbours() {
  Entity::ePlayerCalls& players = Entity::PlayerCalls();
  players.getSaveContentFlags.Bind([] { return 0x20u; });
  players.createIdentity.Bind([] { return reinterpret_cast<Scene::eEntityIdentity*>(new eFuzzIdentity()); });
  players.destroyIdentity.Bind(
      [](Scene::eEntityIdentity* identity) { delete reinterpret_cast<eFuzzIdentity*>(identity); });
  players.loadIdentity.Bind([](Scene::eEntityIdentity* identity, eSDLReader& reader) {
    reinterpret_cast<eFuzzIdentity*>(identity)->player = reader.GetInt() & 0xFF;
  });
  players.saveIdentity.Bind([](const Scene::eEntityIdentity* identity, eSDLWriter& writer) {
    writer.Stream().WriteInt(reinterpret_cast<const eFuzzIdentity*>(identity)->player);
  });
  players.getIdentityPlayer.Bind([](const Scene::eEntityIdentity* identity) {
    return static_cast<uint8_t>(reinterpret_cast<const eFuzzIdentity*>(identity)->player);
  });
  Entity::eStuffCalls& stuffs = Entity::StuffCalls();
  stuffs.readItemData.Bind([](eSDLReader& reader, Entity::eItemData& data) {
    const std::string name = reader.GetString();
    data.amount = reader.GetInt();
    for (int i = 0; i < 2; ++i) {
      if (name == kFuzzStuffNames[i]) data.stuff = FuzzStuff(i);
    }
    return data.stuff != nullptr;
  });
  stuffs.writeItemData.Bind([](eSDLWriter& writer, const Inventory::eItem* item) {
    const Entity::eItemData& data = reinterpret_cast<const eFuzzItem*>(item)->data;
    writer.WriteString(kFuzzStuffNames[FuzzStuffIndex(data.stuff)]);
    writer.Stream().WriteInt(data.amount);
  });
  stuffs.createItem.Bind([](const Entity::eItemData& data, eGameEntity*) {
    return reinterpret_cast<Inventory::eItem*>(new eFuzzItem{data});
  });
  stuffs.deleteItem.Bind([](Inventory::eItem* item) { delete reinterpret_cast<eFuzzItem*>(item); });
  stuffs.getItemData.Bind([](const Inventory::eItem* item) { return reinterpret_cast<const eFuzzItem*>(item)->data; });
  stuffs.isStackable.Bind([](const eStuff* stuff) { return FuzzStuffIndex(stuff) == 1; });
  stuffs.getWeight.Bind([](const eStuff*) { return 1.0f; });
}

std::string WriteEntity(eEntity& entity, const eEntity& prototype) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    entity.Write(writer, prototype);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

// A copy of the prototype with the text's keys read into it, as a scene
// file's entity is read.
tRef<eEntity> ReadCopy(eEntity& prototype, std::string text) {
  tRef<eResource> instance = prototype.Instance(eResource::CopyFlag);
  tRef<eEntity> copy(static_cast<eEntity*>(instance.Get()));
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  copy->Load(reader);
  reader.Close();
  if (eSkeleton* skeleton = copy->GetSkeleton()) skeleton->ApplySavedStates(false);
  return copy;
}

tRef<eEntity> ReadInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  tRef<eEntity> prototype;
  if (data[0] % 2 == 0) {
    prototype = tRef<eEntity>(new eEntity(), kAdoptRef);
    prototype->SetDescName("model");
    prototype->GetOrCreateSkeleton().Load(reader);
    prototype->GetOrCreateSkeleton().FinishOwnerRead(false);  // as an entity's reading ends
  } else {
    Entity::Raw::Parse(reader, prototype, "description");
  }
  reader.Close();
  return prototype;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity");
  // A full save: placement, layer, the instance state and the skeleton's
  // states.
  Entity::SceneCalls().getSaveOptions.Bind([] { return 0x13Fu; });
  {
    std::string table = "{wood {Physics {Friction 0.6}}} {steel {Physics {Restitution 0.1}}}";
    IO::eBufferStream stream(table.data(), static_cast<int32_t>(table.size()));
    eSDLReader reader(stream);
    Entity::ReadMaterials(reader);
    reader.Close();
  }
  Entity::SceneCalls().getState.Bind([] { return 1; });
  BindExtenderNeighbours();
  BindTerritory();
  Entity::SceneCalls().getSpatialStorage.Bind(
      [](int32_t kind) -> eSpatialStorage* { return kind == 1 || kind == 2 ? &FuzzStorage(kind) : nullptr; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  try {
    tRef<eEntity> prototype = ReadInput(data, size);
    tRef<eResource> instance = prototype->Instance(eResource::CopyFlag);
    tRef<eEntity> entity(static_cast<eEntity*>(instance.Get()));
    entity->Spawn();
    if (auto* game = dynamic_cast<eGameEntity*>(entity.Get())) {
      for (int i = 0; i < 3; ++i) game->SendExtenderEvent(Entity::eExtender::EventQuant);
    }
    const std::string first = WriteEntity(*entity, *prototype);
    const std::string second = WriteEntity(*ReadCopy(*prototype, first), *prototype);
    const std::string third = WriteEntity(*ReadCopy(*prototype, second), *prototype);
    if (second != third) std::abort();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Entity::ClearPendingVelocities();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
