/*
 * Tests the extender that lets an entity hold one inventory item: its amount and mass, the arming
 * and detonation of a grenade, the filling of a clip, and what is saved. The inventory is replaced
 * by eStuffTable, which binds the stuff services to lambdas over its own records and notes the
 * effects asked for. Holder parses a description with a test entity class, copies it and refreshes
 * the copy, which is then a working holder. Time passes only through RunUntil, which moves the
 * global clock and sends quanta. The table must be bound before a holder is made and until the
 * last one is gone, because holders read, create and delete their items through it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/class_registry.h"
#include "entity/extenders/extender_services.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/entity_manager.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace {

using Entity::eItemData;
using Entity::eStuffExtender;

// A holder whose flight velocity the test sets (it stands for the rigid
// body's while the simulated flag is on).
class eFlyingHolder : public eGameEntity {
 public:
  Vec3 GetVelocityFromLink() const override { return flight; }
  // An entity made through New stays an eFlyingHolder, which the tests depend on when they cast a
  // holder to set its flight.
  tRef<eResource> New() const override { return tRef<eResource>(new eFlyingHolder(), kAdoptRef); }
  Vec3 flight;
};
// kAdoptRef takes over the reference that a new object starts with. Counting another one would
// keep the entity from ever being freed.
tRef<eEntity> CreateFlyingHolder() { return tRef<eEntity>(new eFlyingHolder(), kAdoptRef); }
// Registered while the program starts, so the class name is known before the first description
// with "stuff_test_holder" is parsed.
const Entity::eClassRegistration g_flyingHolderClass("stuff_test_holder", &CreateFlyingHolder);

// A stuff table and the items made from it; an item's text form is the
// stuff's name and the amount.
class eStuffTable {
 public:
  struct eStuffRecord {
    std::string name;
    bool stackable = false;
    float weight = 1.0f;
    int32_t capacity = 0;  // > 0: accepts fillings
    // In seconds, while the clock runs in milliseconds: 3.5 for the grenade becomes 3500. The
    // negative default means there is no preparation, so arming such an item sets no end.
    float preparation = -1.0f;
    int32_t activation = 0;
    // How many damage effects a detonation applies. Each one arrives as a separate call with its
    // own index.
    int32_t effects = 0;
  };
  struct eItemRecord {
    eItemData data;
    // Set and cleared by the attach and detach calls, so a test can see which entity the item
    // currently belongs to.
    eGameEntity* attached = nullptr;
  };
  struct eEffect {
    int32_t index;
    Vec3 position;
    Vec3 direction;
  };

  // Fills the table and then binds the services. Several lambdas keep this, so the table has to
  // stay at one address for as long as they are bound.
  eStuffTable() {
    Add({"rifle", false, 4.0f});
    Add({"bullets", true, 0.5f});
    Add({"clip", false, 0.2f, 10});
    Add({"grenade", false, 0.6f, 0, 3.5f, eStuffExtender::kDetonate, 2});
    Entity::eStuffCalls& calls = Entity::StuffCalls();
    // Reads the name first and the amount second, the order in which writeItemData puts them out.
    // An unknown name leaves the stuff null and reports failure.
    calls.readItemData.Bind([this](eSDLReader& reader, eItemData& data) {
      data.stuff = Find(reader.GetString());
      data.amount = reader.GetInt();
      return data.stuff != nullptr;
    });
    calls.writeItemData.Bind([](eSDLWriter& writer, const Inventory::eItem* item) {
      writer.WriteString(Of(Record(item).data.stuff).name);
      writer.Stream().WriteInt(Record(item).data.amount);
    });
    calls.createItem.Bind([this](const eItemData& data, eGameEntity*) {
      // Each record has its own allocation, so the item pointers handed out stay valid when the
      // vector grows. The opaque inventory type is only a disguise for the record's address, and
      // Record turns it back.
      items_.push_back(std::make_unique<eItemRecord>());
      items_.back()->data = data;
      return reinterpret_cast<Inventory::eItem*>(items_.back().get());
    });
    // Only counts. The record stays in items_ until the table is destroyed, so an item pointer
    // that a test still holds can be read after the deletion.
    calls.deleteItem.Bind([this](Inventory::eItem*) { ++deleted; });
    calls.getItemData.Bind([](const Inventory::eItem* item) { return Record(item).data; });
    calls.attachItem.Bind([](Inventory::eItem* item, eGameEntity* entity) { Record(item).attached = entity; });
    calls.detachItem.Bind([](Inventory::eItem* item, eGameEntity*) { Record(item).attached = nullptr; });
    // Every item counts as free, which is what lets the saving test have its item left out by the
    // save content flags alone.
    calls.isFreeItem.Bind([](const Inventory::eItem*) { return true; });
    calls.setFilling.Bind([](Inventory::eItem* item, const eStuff* filling, int32_t amount) {
      Record(item).data.filling = filling;
      Record(item).data.fillingAmount = amount;
    });
    calls.isStackable.Bind([](const eStuff* stuff) { return Of(stuff).stackable; });
    calls.getNames.Bind([](const eStuff* stuff) { return Of(stuff).name; });
    calls.getWeight.Bind([](const eStuff* stuff) { return Of(stuff).weight; });
    calls.getFillingCapacity.Bind([](const eStuff* stuff) { return Of(stuff).capacity; });
    calls.acceptsFillings.Bind([](const eStuff* stuff) { return Of(stuff).capacity > 0; });
    calls.findStuff.Bind([this](const std::string& name) { return Find(name); });
    calls.getPreparationTime.Bind([](const eStuff* stuff) { return Of(stuff).preparation; });
    calls.getActivationKind.Bind([](const eStuff* stuff) { return Of(stuff).activation; });
    calls.getDamageEffectCount.Bind([](const eStuff* stuff) { return Of(stuff).effects; });
    calls.applyDamageEffect.Bind([this](const eStuff*, int32_t index, const Vec3& position, const Vec3& direction,
                                        const Scene::eEntityIdentity*) {
      effects.push_back({index, position, direction});
    });
    calls.applyTerrainEffect.Bind(
        [this](int32_t kind, eGameEntity* entity, const Vec3&, const eStuff*, uint32_t flags) {
          // Only a detonation with exactly the expected context flags is noted. A call with other
          // values leaves the list empty and fails the comparison in the grenade test.
          if (kind == eStuffExtender::kDetonate && flags == eStuffExtender::kDetonationContextFlags) {
            terrainEffects.push_back(entity);
          }
        });
  }
  // Takes all the stuff services off again, since their lambdas would otherwise point to a table
  // that no longer exists. Services hands out const pointers, hence the cast.
  ~eStuffTable() {
    for (const Core::eServiceBase* service : Entity::StuffCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
  eStuffTable(const eStuffTable&) = delete;
  eStuffTable& operator=(const eStuffTable&) = delete;

  const eStuff* Find(const std::string& name) const {
    const auto found = stuffs_.find(name);
    return found == stuffs_.end() ? nullptr : reinterpret_cast<const eStuff*>(found->second.get());
  }
  // Valid only for pointers that came from Find, as the cast has no way to check what it is given.
  static const eStuffRecord& Of(const eStuff* stuff) { return *reinterpret_cast<const eStuffRecord*>(stuff); }
  static eItemRecord& Record(const Inventory::eItem* item) {
    return *reinterpret_cast<eItemRecord*>(const_cast<Inventory::eItem*>(item));
  }

  int deleted = 0;
  std::vector<eEffect> effects;
  std::vector<eGameEntity*> terrainEffects;

 private:
  void Add(const eStuffRecord& record) { stuffs_[record.name] = std::make_unique<eStuffRecord>(record); }

  // The records are held by pointer so that an eStuff address stays the same for the table's whole
  // life.
  std::map<std::string, std::unique_ptr<eStuffRecord>> stuffs_;
  std::vector<std::unique_ptr<eItemRecord>> items_;
};

// Exact comparison is right where a vector is passed through unchanged. Directions that were
// normalized are compared with a tolerance instead.
bool SameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The members are destroyed in reverse order: the prototypes first, while the table's item
// services are still bound, then the table and last the scene.
class StuffHolders : public testing::Test {
 protected:
  tRef<eGameEntity> Holder(const std::string& item, const std::string& sceneKeys = "") {
    // For the item text "rifle" 3 this gives an extender block with {Item "rifle" 3}, and for
    // empty text a holder without an item. The prototype is kept because the saving test compares
    // a holder against the one it was copied from.
    prototypes_.push_back(
        EntityTests::ParseGameEntity(R"({stuff_test_holder {Skeleton {Bone "body"}} {Extender "stuff")" +
                                     (item.empty() ? "" : " {Item " + item + "}") + "}}"));
    tRef<eGameEntity> holder = EntityTests::GameCopyOf(*prototypes_.back(), sceneKeys);
    // The copy is turned into a live entity by hand: it stops being a prototype, its extenders
    // learn their owner, and only then does the refresh event reach them.
    holder->SetState(eEntity::StatePrototype, false);
    holder->GetExtenders().SetOwner(holder.Get());
    holder->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return holder;
  }
  static eStuffExtender& Stuff(eGameEntity& holder) {
    return *static_cast<eStuffExtender*>(holder.FindExtender(eTag("stuff")));
  }
  // A copy of the item's data as it is now. The holder must have an item, since the record is read
  // without a check.
  static eItemData Data(eGameEntity& holder) { return eStuffTable::Record(Stuff(holder).GetItem()).data; }
  // Quanta of 100 ms up to the game time.
  static void RunUntil(eGameEntity& holder, int32_t time) {
    eQuantControl& control = Core::GetQuantControl();
    // Steps until the time is reached: from 1000 to 4400 makes 34 quanta. A target that isn't a
    // whole number of steps away is overshot by less than 100 ms.
    while (control.GetTime() < time) {
      control.SetTime(control.GetTime() + 100);
      // The event goes only to holders that ask for it, so a holder that failed to ask after
      // arming would never blow up here.
      if (holder.GetExtenders().Wants(Entity::eExtender::EventQuant)) {
        holder.SendExtenderEvent(Entity::eExtender::EventQuant);
      }
    }
  }

  EntityTests::eSceneDouble scene_;
  eStuffTable table_;
  CoreTests::eQuantControlState time_;
  std::vector<tRef<eGameEntity>> prototypes_;
};

TEST_F(StuffHolders, ANonStackItemOfAmountThreeIsWarnedAboutAndHeldAsOne) {
  CoreTests::eWarnings warnings;
  const tRef<eGameEntity> rifle = Holder(R"("rifle" 3)");
  // The warning quotes the amount that was read, 3, while the item itself is cut to 1 and the mass
  // is that of a single rifle.
  EXPECT_EQ(warnings.Count("Invalid amount for non-stack item in stuff holder (3, must be 1)"), 1u);
  EXPECT_EQ(Data(*rifle).amount, 1);
  EXPECT_FLOAT_EQ(rifle->GetOwnMass(), 4.0f);

  const tRef<eGameEntity> bullets = Holder(R"("bullets" 30)");
  EXPECT_EQ(Data(*bullets).amount, 30);
  // Thirty bullets of 0.5 each weigh 15. The stack raises no warning, so the count below is still
  // the one from the rifle.
  EXPECT_FLOAT_EQ(bullets->GetOwnMass(), 15.0f);
  EXPECT_EQ(warnings.Count("Invalid amount"), 1u);
  // The holder answers the list's quick slot 1, and its item went with the
  // copy, attached to the new owner.
  EXPECT_EQ(bullets->GetExtenders().GetQuickSlot(1), &Stuff(*bullets));
  EXPECT_EQ(eStuffTable::Record(Stuff(*bullets).GetItem()).attached, bullets.Get());
}

TEST_F(StuffHolders, AGrenadeBlowsUpWhenItsPreparationEndsUnlessStopped) {
  Core::GetQuantControl().SetTime(1000);
  const tRef<eGameEntity> grenade = Holder(R"("grenade" 1)");
  const Vec3 at(5, 6, 7);
  grenade->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  Stuff(*grenade).SetArmed(true);
  // Armed at 1000 with 3.5 seconds of preparation, so the end is 1000 + 3500 = 4500.
  EXPECT_EQ(Stuff(*grenade).GetPreparationEnd(), 4500);
  EXPECT_TRUE(Stuff(*grenade).IsBusy());
  EXPECT_TRUE(grenade->GetExtenders().Wants(Entity::eExtender::EventQuant));
  Stuff(*grenade).SetArmed(true);  // a second arming keeps the end
  EXPECT_EQ(Stuff(*grenade).GetPreparationEnd(), 4500);

  RunUntil(*grenade, 4400);
  EXPECT_FALSE(grenade->HasState(eEntity::StateRemoved));
  EXPECT_TRUE(table_.effects.empty());
  // The end itself counts as over: nothing happens at 4400, and the quantum at 4500 sets the
  // grenade off.
  RunUntil(*grenade, 4500);
  EXPECT_TRUE(grenade->HasState(eEntity::StateRemoved));
  ASSERT_EQ(table_.effects.size(), 2u);
  for (const eStuffTable::eEffect& effect : table_.effects) {
    // The holder isn't simulated, so the blast points straight up, and each effect is applied at
    // the holder's own position.
    EXPECT_TRUE(SameVec(effect.direction, Vec3::UnitZ));
    EXPECT_TRUE(SameVec(effect.position, at));
  }
  EXPECT_EQ(table_.terrainEffects, std::vector<eGameEntity*>{grenade.Get()});  // no activator: the holder
  EXPECT_TRUE(Stuff(*grenade).IsPrepared());
  EXPECT_FALSE(grenade->GetExtenders().Wants(Entity::eExtender::EventQuant));

  const tRef<eGameEntity> stopped = Holder(R"("grenade" 1)");
  // This one is armed at 4500 and would go off at 8000. It is disarmed at 7500, and the run to
  // 12500 goes well past the old end, so the two effects counted last are still those of the first
  // grenade.
  Stuff(*stopped).SetArmed(true);
  RunUntil(*stopped, Core::GetQuantControl().GetTime() + 3000);
  Stuff(*stopped).SetArmed(false);
  EXPECT_FALSE(Stuff(*stopped).IsBusy());
  RunUntil(*stopped, Core::GetQuantControl().GetTime() + 5000);
  EXPECT_FALSE(stopped->HasState(eEntity::StateRemoved));
  EXPECT_EQ(table_.effects.size(), 2u);
}

TEST_F(StuffHolders, AFlyingHolderDetonatesAlongItsFlightAndARestingOneStraightUp) {
  const tRef<eGameEntity> resting = Holder(R"("grenade" 1)");
  // The flight is set but the simulated flag isn't, so the velocity must be ignored and the
  // direction passed to Detonate used.
  static_cast<eFlyingHolder&>(*resting).flight = Vec3(3, 0, 4);
  Stuff(*resting).Detonate(Vec3(1, 0, 0));
  ASSERT_EQ(table_.effects.size(), 2u);
  EXPECT_TRUE(SameVec(table_.effects[0].direction, Vec3(1, 0, 0)));  // what the action passed

  table_.effects.clear();
  const tRef<eGameEntity> flying = Holder(R"("grenade" 1)");
  flying->SetFlag(eGameEntity::FlagSimulated, true);
  static_cast<eFlyingHolder&>(*flying).flight = Vec3(3, 0, 4);
  Stuff(*flying).Detonate(Vec3(1, 0, 0));
  ASSERT_EQ(table_.effects.size(), 2u);
  // The flight (3, 0, 4) has length 5, which makes the direction (0.6, 0, 0.8). It replaces the
  // (1, 0, 0) passed in.
  EXPECT_NEAR(table_.effects[1].direction.x, 0.6f, 1e-6f);
  EXPECT_NEAR(table_.effects[1].direction.z, 0.8f, 1e-6f);

  table_.effects.clear();
  // A zero velocity can't be normalized. A simulated holder then falls back to straight up and not
  // to the passed direction.
  static_cast<eFlyingHolder&>(*flying).flight = Vec3::Zero;  // simulated, but still
  Stuff(*flying).Detonate(Vec3(1, 0, 0));
  ASSERT_EQ(table_.effects.size(), 2u);
  EXPECT_TRUE(SameVec(table_.effects[0].direction, Vec3::UnitZ));
}

TEST_F(StuffHolders, TheFillingAmountIsKeptWithinTheCapacity) {
  const tRef<eGameEntity> clip = Holder(R"("clip" 1)");
  // Goes through the "amount" property as an editor would, then returns what the item really
  // holds, so the clamping to the range 0 to 10 becomes visible.
  const auto setAmount = [&](int amount) {
    DDA::eValue value;
    DDA::eValueTraits<int>::Store(value, amount);
    EXPECT_TRUE(DDA::Set(Stuff(*clip), DDA::ePath("amount"), value, &typeid(int)));
    return Data(*clip).fillingAmount;
  };
  EXPECT_EQ(setAmount(4), 4);
  EXPECT_EQ(setAmount(25), 10);
  EXPECT_EQ(setAmount(-3), 0);
  // The filling stuff by its names, "???" for none.
  const auto setFilling = [&](const std::string& names) {
    DDA::eValue value;
    DDA::eValueTraits<std::string>::Store(value, names);
    EXPECT_TRUE(DDA::Set(Stuff(*clip), DDA::ePath("stuff"), value, &typeid(std::string)));
    DDA::eValue now;
    EXPECT_TRUE(DDA::Get(Stuff(*clip), DDA::ePath("stuff"), now, &typeid(std::string)));
    std::string text;
    DDA::eValueTraits<std::string>::Take(now, text);
    return text;
  };
  // The last call left 0, so a nonzero amount is put in first. Otherwise the check that changing
  // the filling stuff keeps the amount would prove nothing.
  setAmount(6);
  EXPECT_EQ(setFilling("bullets"), "bullets");
  EXPECT_EQ(Data(*clip).filling, table_.Find("bullets"));
  EXPECT_EQ(Data(*clip).fillingAmount, 6);
  EXPECT_EQ(setFilling("???"), "???");
  EXPECT_EQ(Data(*clip).filling, nullptr);
  // A stuff without fillings has no "amount".
  const tRef<eGameEntity> rifle = Holder(R"("rifle" 1)");
  DDA::eValue value;
  EXPECT_FALSE(DDA::Get(Stuff(*rifle), DDA::ePath("amount"), value, &typeid(int)));
}

TEST_F(StuffHolders, WritingLeavesOutWhatTheDescriptionHoldsAndFreeItemsWhenAsked) {
  // No save content flags at first, so only the comparison with the description decides what is
  // left out.
  Entity::PlayerCalls().getSaveContentFlags.Bind([] { return 0u; });
  const tRef<eGameEntity> rifle = Holder(R"("rifle" 1)");
  const Entity::eExtender* reference = prototypes_.back()->FindExtender(eTag("stuff"));
  const auto written = [&](const Entity::eExtender* against) {
    return IoTests::Written([&](eSDLWriter& writer) { Stuff(*rifle).Write(writer, against); });
  };
  // Against its own prototype the unchanged item writes nothing. Against null there is nothing to
  // compare with, so it is written in full.
  EXPECT_EQ(written(reference), "");
  EXPECT_EQ(written(nullptr), R"({Item "rifle" 1})");
  Stuff(*rifle).SetArmed(true);  // a rifle has no preparation
  EXPECT_EQ(Stuff(*rifle).GetPreparationEnd(), 0);

  // The scene keys add a preparation end to the item that the description gives. It is an absolute
  // game time and is written back as the same number.
  const tRef<eGameEntity> bullets = Holder(R"("bullets" 30)", R"({Extender "stuff" {Preparation 7000}})");
  EXPECT_EQ(Stuff(*bullets).GetPreparationEnd(), 7000);
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { Stuff(*bullets).Write(writer, nullptr); }),
            R"({Item "bullets" 30}{Preparation 7000})");
  // With this flag set, an item that counts as free is left out even when there is no reference.
  // The same call wrote the rifle above.
  Entity::PlayerCalls().getSaveContentFlags.Bind([] { return 0x40u; });
  EXPECT_EQ(written(nullptr), "");
  // The table's destructor unbinds only the stuff services, so this one has to be taken off here.
  Entity::PlayerCalls().getSaveContentFlags.Unbind();
}

// What the corpse manager's "Stuff" groups and the scene's item highlight ask
// of an entity: an item in its stuff holder, not a holder alone.
TEST_F(StuffHolders, AnEntityHoldsAnItemOnlyWhileItsStuffHolderHasOne) {
  const tRef<eGameEntity> rifle = Holder(R"("rifle" 1)");
  const tRef<eGameEntity> empty = Holder("");
  // Has no stuff extender at all, unlike the empty holder. Both must answer no, and so must null.
  const tRef<eGameEntity> plain = EntityTests::ParseGameEntity("{game_entity}");
  EXPECT_TRUE(Entity::ItemCalls().holdsItem(rifle.Get()));
  EXPECT_FALSE(Entity::ItemCalls().holdsItem(empty.Get()));
  EXPECT_FALSE(Entity::ItemCalls().holdsItem(plain.Get()));
  EXPECT_FALSE(Entity::ItemCalls().holdsItem(nullptr));
  // A game entity holding an item is of class 5, the others of class 1.
  EXPECT_EQ(Entity::eManager::ClassOf(rifle.Get()), 5);
  EXPECT_EQ(Entity::eManager::ClassOf(empty.Get()), 1);
  // The item given away leaves the holder empty.
  (void)Stuff(*rifle).ReleaseItem();
  EXPECT_FALSE(Entity::ItemCalls().holdsItem(rifle.Get()));
}

}  // namespace
