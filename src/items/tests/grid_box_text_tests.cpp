// The grid box's text form, copies and spreading, in entities' inventories.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "core/service.h"
#include "entity/extenders/stuff_extender.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/inventory_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Inventory::eGridBox;
using Inventory::eItem;

// Two decimals turn a position into text that EXPECT_EQ can compare and print, so rounding noise
// below half a hundredth normally doesn't show.
std::string Where(const eEntity* entity) {
  const Vec3& p = entity->GetPosition();
  char text[64];
  snprintf(text, sizeof text, "%.2f %.2f %.2f", p.x, p.y, p.z);
  return text;
}

// Moves inventories through their text form: Read loads a block into an entity, Saved writes it
// back as a difference from its description, and Contents shows the resulting box independently of
// the writer.
class BoxText : public ItemsTests::InventoryTest {
 protected:
  // The entity's inventory written against its description's.
  static std::string Saved(const eGameEntity& entity, const eGameEntity* prototype) {
    // The writer exists only inside the callback; Written hands back the text it produced, which
    // is empty when nothing differs from the prototype.
    return IoTests::Written([&](eSDLWriter& writer) {
      Inventory::GetManager(&entity).Write(writer, prototype ? &Inventory::GetManager(prototype) : nullptr);
    });
  }
  // Loading acts on the inventory as it stands, so a block that should replace the old items has
  // to begin its box with {clear}.
  static void Read(const eGameEntity& entity, const std::string& text) {
    IoTests::eTextReader reader(text);
    Inventory::GetManager(&entity).Load(*reader);
    reader->Close();
  }
  // "stuff amount (x,y) user" per item in list order.
  static std::string Contents(const eGridBox& box) {
    std::string text;
    for (const eItem* item : box.GetItems()) {
      text += item->GetStuff()->GetIdentityTags().ToString(' ') + " " + std::to_string(item->GetAmount()) + " (" +
              std::to_string(item->GetCell().x) + "," + std::to_string(item->GetCell().y) + ")" +
              (item->IsMounted() ? " mounted" : "") + ";";
    }
    return text;
  }
  // Takes the last but one entry of made_, the description of the entity made last. Call it before
  // making another entity, or it names the wrong description; with fewer than two entries the
  // unsigned index would wrap.
  const eGameEntity* Prototype() const { return made_[made_.size() - 2].Get(); }
};

TEST_F(BoxText, ABoxEqualToItsDescriptionWritesNothingUnlessItsOwnerIsHuman) {
  const std::string box = R"({item "coin" 4 {cell 0 0}} {item "pistol" {cell 2 0} {user "hand_right"}})";
  const tRef<eGameEntity> chest = MakeEntity("{game_entity " + ItemsTests::SoldierInventory(box) + "}");
  chest->SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_EQ(Contents(*Inventory::GetManager(chest.Get()).GetBox()), "coin 4 (0,0);pistol 1 (2,0) mounted;");
  EXPECT_EQ(Saved(*chest, Prototype()), "");
  EXPECT_FALSE(Inventory::GetManager(chest.Get()).DiffersFrom(&Inventory::GetManager(Prototype())));
  // One unit more: the whole box is written.
  Inventory::GetManager(chest.Get()).GetBox()->GetItems()[0]->SetAmount(5);
  // A single changed amount brings out the untouched pistol too, because the box is written whole
  // after {clear}. The pistol's amount of 1 is left out, while the coin's 5 is written.
  EXPECT_EQ(Saved(*chest, Prototype()),
            "{box {clear}{item \"coin\" 5 {cell 0 0}}{item \"pistol\" {cell 2 0}{user \"hand_right\"}}}");

  const tRef<eGameEntity> soldier = MakeSoldier(box);
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  // Nothing was changed here after the refresh, as the coin still counts 4, yet the full box
  // appears; for the chest the same items gave an empty text.
  EXPECT_EQ(Saved(*soldier, Prototype()),
            "{box {clear}{item \"coin\" 4 {cell 0 0}}{item \"pistol\" {cell 2 0}{user \"hand_right\"}}}");
}

TEST_F(BoxText, ASceneBlockReadBackIntoAFreshEntityWritesTheSameBytes) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  // The block is already in the writer's own form: {clear} first, cell before user, amounts of 1
  // omitted. Its items are deliberately not in cell order, with (5,3) ahead of (0,0), so equality
  // also shows that list order survives the trip.
  const std::string block =
      R"({box {clear}{item "coin" 7 {cell 5 3}}{item "rifle" {cell 0 0}{user "rifle_place"}})"
      R"({item "crate" {cell 1 0}}})";
  Read(*soldier, block);
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  const std::string saved = Saved(*soldier, Prototype());
  EXPECT_EQ(saved, block);
  const tRef<eGameEntity> again = MakeSoldier();
  Read(*again, saved);
  again->SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_EQ(Saved(*again, Prototype()), saved);
}

TEST_F(BoxText, ItemBlocksWarnAboutWhatTheyCannotHonour) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  struct eCase {
    const char* block;
    const char* warning;
    const char* contents;
  };
  // An unknown id costs only its own item, and the coin after it is still read. The two hand_left
  // cases end up in the box without "mounted": the pair of crates warns and keeps its amount of 2,
  // the coins go there silently.
  const eCase cases[] = {
      {R"({box {item 0x77 {cell 0 0}} {item "coin" {cell 1 1}}})", "Entity item not found", "coin 1 (1,1);"},
      {R"({box {item "crate" 2 {user "hand_left"}}})", "Invalid amount for non-stack item in holder box (2, must be 1)",
       "crate 2 (0,0);"},
      // A cell where it does not fit: put where it goes, no warning.
      {R"({box {item "crate" {cell 5 3}}})", nullptr, "crate 1 (0,0);"},
      {R"({box {item "coin" 3 {user "hand_left"}}})", nullptr, "coin 3 (0,0);"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.block);
    // Emptied before the warning collector exists: leftovers of the previous case would shift the
    // cell an item lands in, and warnings from this read must not enter the count.
    Read(*soldier, R"({box {clear}})");
    const CoreTests::eWarnings warnings;
    Read(*soldier, c.block);
    EXPECT_EQ(warnings.Lines().size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(warnings.Count(c.warning), 1u);
    }
    EXPECT_EQ(Contents(*Inventory::GetManager(soldier.Get()).GetBox()), c.contents);
  }
  // Bad syntax and a bad size are fatal, unlike the cases above, which warn at most. The size
  // message is the one SetSize raises for values outside 1..127.
  EXPECT_EQ(CoreTests::FatalMessage([&] { Read(*soldier, R"({box {item "coin" {size 1 1}}})"); }), "unexpected token");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Read(*soldier, R"({box {size 0 4}})"); }),
            "box size 0 x 4 out of range (1..127)");
}

TEST_F(BoxText, EveryEntityGetsPrivateCopiesOfTheDescriptionsBoxAndHolders) {
  const tRef<eGameEntity> first = MakeSoldier(R"({item "rifle" {cell 0 0} {user "hand_right"}})");
  // Copied from the description and not from first, so both entities stem from the same box and
  // any sharing between them would show up below.
  const tRef<eGameEntity> second = EntityTests::GameCopyOf(*made_[made_.size() - 2]);
  // The copy is to act as an ordinary entity, so the prototype state is cleared before the refresh
  // event reaches it.
  second->SetState(eEntity::StatePrototype, false);
  for (const tRef<eGameEntity>& entity : {first, second}) entity->SendExtenderEvent(Entity::eExtender::EventRefresh);
  const eGridBox* a = Inventory::GetManager(first.Get()).GetBox();
  const eGridBox* b = Inventory::GetManager(second.Get()).GetBox();
  ASSERT_NE(a, b);
  ASSERT_EQ(a->GetItems().size(), 1u);
  ASSERT_EQ(b->GetItems().size(), 1u);
  EXPECT_NE(a->GetItems()[0], b->GetItems()[0]);
  // Comparing pointers shows that each hand refers to the item object in its own entity's box, not
  // to an equal item in the other's or in the description's.
  EXPECT_EQ(Inventory::GetRightHand(first.Get())->GetItem(), a->GetItems()[0]);
  EXPECT_EQ(Inventory::GetRightHand(second.Get())->GetItem(), b->GetItems()[0]);
  EXPECT_EQ(a->GetOwner(), first.Get());
  EXPECT_EQ(b->GetOwner(), second.Get());
}

// Watches what a box releases when its owner is destroyed. Registered entities collect in spawned_
// and journal entries for Raise are counted in raised_; a test notes the size of spawned_, calls
// Destroy, then looks only at what came after that mark.
class Spreading : public BoxText {
 protected:
  void SetUp() override {
    BoxText::SetUp();
    // The callback captures this fixture, so TearDown has to replace it before the object goes
    // away.
    Core::SetJournal([this](const std::string& entry) {
      if (entry == "Interaction::eInfo::Raise") ++raised_;
    });
    // The scene keeps what it registers.
    Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) {
      // Taking a reference first keeps the entity alive for the checks, and makes the list's size
      // include it: the first one registered gets id 1001.
      spawned_.emplace_back(entity);
      entity->SetId(static_cast<uint16_t>(1000 + spawned_.size()));
    });
  }
  void TearDown() override {
    Core::SetJournal({});
    // The references are dropped while the base fixture is still set up, ahead of its own
    // TearDown.
    spawned_.clear();
    BoxText::TearDown();
  }
  // The entities spawned since the mark, in order.
  std::vector<eEntity*> SpawnedSince(size_t mark) const {
    std::vector<eEntity*> list;
    for (size_t i = mark; i < spawned_.size(); ++i) list.push_back(spawned_[i].Get());
    return list;
  }
  // Removes the owner from the scene and clears its box.
  static void Destroy(eGameEntity& owner) {
    // The state is set before Clear, so the box is emptied as that of a removed owner. A caller
    // that sets StateRemoveMode beforehand gets no drops.
    owner.SetState(eEntity::StateRemoved, true);
    Inventory::GetManager(&owner).GetBox()->Clear();
  }
  tRef<eGameEntity> Container(const std::string& box) {
    tRef<eGameEntity> entity = MakeEntity(R"({game_entity {Props "spread_items"} {Extender "inventory" {box {size 8 8} {weight 100} )" +
                                          box + "}}}");
    // A distinctive position away from the origin, so a drop that ignored its owner's place would
    // fail the checks.
    entity->WorldMatrix().T = Vec3(100.0f, 200.0f, 10.0f);
    return entity;
  }
  int raised_ = 0;
  std::vector<tRef<eEntity>> spawned_;
};

TEST_F(Spreading, RadiusFollowsTheCurveOfSpreadCounts) {
  struct eCase {
    int n;
    float radius;
  };
  // The values fit straight pieces: 40 up to 10, then up to 100 at 100, then up to 400 at 1000.
  // Halfway points confirm it: 55 gives 40 + 45 * 60 / 90 = 70, and 550 gives 100 + 450 * 300 /
  // 900 = 250. Past 1000 the radius is 0.
  const eCase cases[] = {{0, 40}, {7, 40}, {10, 40}, {55, 70}, {100, 100}, {550, 250}, {1000, 400}, {1001, 0}};
  for (const eCase& c : cases) EXPECT_FLOAT_EQ(eGridBox::SpreadRadius(c.n), c.radius) << c.n;
}

TEST_F(Spreading, AContainersStackOfAnUnstackableStuffSpawnsAtMostTheLimitAroundIt) {
  const tRef<eGameEntity> chest = Container(R"({item "crate" 10 {cell 0 0}})");
  const size_t mark = spawned_.size();
  // The generator is global, so it is swapped for a seeded one just around Destroy. Its end state
  // is copied for the draw count before the saved one returns, which keeps other tests unaffected.
  const eRandom saved = Core::g_GameRandom;
  Core::g_GameRandom = eRandom(1234, 0);
  Destroy(*chest);
  const eRandom after = Core::g_GameRandom;
  Core::g_GameRandom = saved;
  const std::vector<eEntity*> spawned = SpawnedSince(mark);
  // Only 7 of the 10 crates appear, and the box still ends up empty, so the other three are lost.
  ASSERT_EQ(spawned.size(), 7u);
  EXPECT_EQ(after.GetCount(), 21u);  // three draws per entity
  EXPECT_EQ(raised_, 0);
  EXPECT_TRUE(Inventory::GetManager(chest.Get()).GetBox()->GetItems().empty());
  // The positions of this seed, to the hundredth.
  const float golden[7][3] = {{134.56f, 203.25f, 31.12f}, {97.45f, 206.37f, 30.12f}, {120.11f, 175.24f, 39.41f},
                               {106.07f, 205.31f, 62.07f}, {83.34f, 216.15f, 62.77f},  {135.49f, 206.60f, 37.45f},
                               {138.68f, 191.42f, 62.22f}};
  for (size_t i = 0; i < spawned.size(); ++i) {
    const Vec3& p = spawned[i]->GetPosition();
    // 40 is the radius SpreadRadius gives for small counts; the height runs from 20 to 60 above
    // the owner's z of 10.
    EXPECT_LE(std::hypot(p.x - 100.0f, p.y - 200.0f), 40.0f + 1e-3f);
    EXPECT_GE(p.z, 30.0f);
    EXPECT_LE(p.z, 70.0f);
    EXPECT_NEAR(p.x, golden[i][0], 0.006f);
    EXPECT_NEAR(p.y, golden[i][1], 0.006f);
    EXPECT_NEAR(p.z, golden[i][2], 0.006f);
  }
}

TEST_F(Spreading, SingleItemsAndStacksDropAtTheOwnersPosition) {
  std::string box;
  // Steps of two cells put four crates in a row: i = 9 lands at (2,4). Row 7 stays free for the
  // shells and coins.
  for (int i = 0; i < 10; ++i) box += R"({item "crate" {cell )" + std::to_string(i % 4 * 2) + " " + std::to_string(i / 4 * 2) + "}} ";
  box += R"({item "shell" 30 {cell 7 7}} {item "coin" 5 {cell 6 7}})";
  const tRef<eGameEntity> chest = Container(box);
  // Guards the setup: were an item refused by the box, the spawn counts below would mean nothing.
  ASSERT_EQ(Inventory::GetManager(chest.Get()).GetBox()->GetItems().size(), 12u);
  const size_t mark = spawned_.size();
  const uint32_t draws = Core::g_GameRandom.GetCount();
  Destroy(*chest);
  const std::vector<eEntity*> spawned = SpawnedSince(mark);
  // Ten crates and the shells; the coins name no world entity.
  ASSERT_EQ(spawned.size(), 11u);
  for (const eEntity* entity : spawned) EXPECT_EQ(Where(entity), "100.00 200.00 10.00");
  EXPECT_EQ(raised_, 11);
  // The shells' sack holds them on the ground.
  int held = 0;
  for (eEntity* entity : spawned) {
    // Quick slot 1 is where the sack's holder is looked for; entities without one, or with an
    // empty one, are skipped.
    const auto* holder = dynamic_cast<const Entity::eStuffExtender*>(
        static_cast<eGameEntity*>(entity)->GetExtenders().GetQuickSlot(1));
    if (!holder || !holder->GetItem()) continue;
    ++held;
    EXPECT_EQ(holder->GetItem()->GetAmount(), 30);
    EXPECT_EQ(holder->GetItem()->GetBox(), nullptr);
  }
  EXPECT_EQ(held, 1);
  // Dropping in place uses no random numbers, unlike the scattered stack with its three draws per
  // entity.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), draws);
}

TEST_F(Spreading, AHumanDropsOnlyWhatIsMountedOrKeepsItsEntity) {
  const tRef<eGameEntity> soldier =
      MakeSoldier(R"({item "crate" {cell 0 0}} {item "rifle" {cell 3 0} {user "hand_right"}} {item "crate" 3 {cell 4 0}})");
  soldier->WorldMatrix().T = Vec3(-5.0f, 7.0f, 1.0f);
  // The refresh puts the rifle in the hand; mounting is what sets it apart from the two crate
  // entries, which vanish with the box.
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  const size_t mark = spawned_.size();
  Destroy(*soldier);
  const std::vector<eEntity*> spawned = SpawnedSince(mark);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(Where(spawned[0]), "-5.00 7.00 1.00");
  EXPECT_EQ(raised_, 1);
  // The rifle left the hand it was in.
  EXPECT_EQ(Inventory::GetRightHand(soldier.Get())->GetItem(), nullptr);

  // Removed without remains, nothing spreads.
  const tRef<eGameEntity> chest = Container(R"({item "crate" {cell 0 0}})");
  // Set ahead of Destroy, this state alone makes the difference: the same kind of container
  // dropped its single crates in the test above.
  chest->SetState(eEntity::StateRemoveMode, true);
  const size_t before = spawned_.size();
  Destroy(*chest);
  EXPECT_EQ(spawned_.size(), before);
}

}  // namespace
