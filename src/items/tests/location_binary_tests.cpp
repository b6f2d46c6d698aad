/*
 * Compares locations with fixed byte sequences, once when writing and once when reading. Reading
 * has to turn an entity id into an entity and then find its box or holder, so the fixture
 * registers one entity and answers the inventory lookup with a box and a hand of its own. The last
 * test feeds in damaged and unresolvable input, and tells a refused read from an accepted one that
 * leaves parts empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/tests/items_test_support.h"
#include "scene/id_registries.h"
#include "scene/scene_links.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Inventory::eCell;
using Inventory::eLocation;
using ItemsTests::eGridBoxDouble;
using ItemsTests::eHolderDouble;

void SendWorldEvent(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

// The golden forms (the fuzz target's seeds hold the same bytes): a box
// location of entity 7 at cell (2, 3) with amount 5; the left hand of
// entity 7; a key named directly, amount 1.
const Bytes kBoxCell = {2, 0x71, 7, 0, 2, 3, 5, 0};
const Bytes kHolder = {3, 0x09, 7, 0, 'h', 'a', 'n', 'd', '_', 'l', 'e', 'f', 't', 0};
const Bytes kItem = {4, 0x22, 3, 'k', 'e', 'y', 1, 0, 0, 1, 0};

class LocationBytes : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    LoadTree({{"key", R"({item {Inventory {Size 1 1}}})"}});
    // A do-nothing link is in place before the world event and the registration; TearDown puts the
    // default links back.
    Scene::Links().appendEntity = [](eEntity*) {};
    SendWorldEvent(Scene::kEventWorldSetup);
    owner_ = MakeEntity();
    // Layer and id are set before the registration, and the id is the one the golden forms name.
    owner_->SetLayer(1);
    owner_->SetId(7);
    Scene::RegisterEntity(owner_.Get(), true);
    box_ = std::make_unique<eGridBoxDouble>(owner_.Get(), 4, 4);
    hand_ = std::make_unique<eHolderDouble>(owner_.Get(), "hand_left");
    // Both callbacks capture the fixture and answer null for other entities or names.
    // StuffTest::TearDown empties the lookup before the fixture is destroyed.
    Inventory::SetLookup({[this](const eGameEntity* entity) -> Inventory::eBox* {
                            return entity == owner_.Get() ? box_.get() : nullptr;
                          },
                          [this](const eGameEntity* entity, const eTag& name) -> Inventory::eHolder* {
                            return entity == owner_.Get() && name.GetText() == "hand_left" ? hand_.get() : nullptr;
                          }});
  }
  void TearDown() override {
    // Undoes SetUp backwards: the entity leaves the registry before the world is destroyed, and
    // the links are reset only after that event.
    Scene::RegisterEntity(owner_.Get(), false);
    SendWorldEvent(Scene::kEventWorldDestroyed);
    Scene::Links() = Scene::eSceneLinks{};
    StuffTest::TearDown();
  }
  static Bytes Written(const eLocation& location) {
    IO::eMemoryStream memory;
    location.Write(memory);
    // The bytes are copied out because the stream and its buffer end with this function.
    return Bytes(memory.GetBuffer(), memory.GetBuffer() + memory.GetLength());
  }
  static bool ReadInto(eLocation& location, const Bytes& bytes) {
    Bytes copy = bytes;
    // The stream is exactly as long as the bytes, so a form cut short runs out of input. It is
    // given a local copy because the golden constants cannot be handed out for writing.
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    return location.Read(stream);
  }

  // Declared before the box and the hand, which hold plain pointers to this entity and are
  // therefore destroyed first.
  tRef<eGameEntity> owner_;
  std::unique_ptr<eGridBoxDouble> box_;
  std::unique_ptr<eHolderDouble> hand_;
};

TEST_F(LocationBytes, ABoxCellLocationHasTheGoldenBytesAndReadsBack) {
  eLocation location;
  location.InitBoxCell(box_.get(), eCell{2, 3}, 5);
  // Writing and reading are each held against the constant, not against each other, so the same
  // mistake in both would still show.
  EXPECT_EQ(Written(location), kBoxCell);
  eLocation read;
  ASSERT_TRUE(ReadInto(read, kBoxCell));
  EXPECT_EQ(read.GetKind(), eLocation::KindBox);
  EXPECT_EQ(read.GetOwner(), owner_.Get());
  EXPECT_EQ(read.GetBox(), box_.get());
  EXPECT_EQ(read.GetCell(), (eCell{2, 3}));
  EXPECT_EQ(read.GetAmount(), 5);
  EXPECT_EQ(read.GetDirectItem(), nullptr);
}

TEST_F(LocationBytes, HolderAndItemLocationsRoundTrip) {
  eLocation holder;
  holder.InitHolder(hand_.get());
  EXPECT_EQ(Written(holder), kHolder);
  eLocation readHolder;
  ASSERT_TRUE(ReadInto(readHolder, kHolder));
  EXPECT_EQ(readHolder.GetHolder(), hand_.get());

  eLocation item;
  // This form is read first and written afterwards: the read makes the item, and writing it again
  // must give the same bytes.
  ASSERT_TRUE(ReadInto(item, kItem));
  ASSERT_NE(item.GetDirectItem(), nullptr);
  // Comparing pointers shows that the name was resolved to the loaded stuff.
  EXPECT_EQ(item.GetItemData().stuff, S("key"));
  EXPECT_EQ(item.GetAmount(), 1);
  EXPECT_EQ(Written(item), kItem);
}

TEST_F(LocationBytes, OutsideBytesAreCheckedAndARefusedCommandChangesNothing) {
  // Every truncation of every golden form is refused.
  for (const Bytes* golden : {&kBoxCell, &kHolder, &kItem}) {
    for (size_t n = 0; n < golden->size(); ++n) {
      eLocation location;
      // Starting from an entity location makes a half-done read visible: a refused one must leave
      // this kind and owner in place.
      location.InitEntity(owner_.Get());
      EXPECT_FALSE(ReadInto(location, Bytes(golden->begin(), golden->begin() + static_cast<long>(n)))) << n;
      EXPECT_EQ(location.GetKind(), eLocation::KindEntity) << "untouched";
      EXPECT_EQ(location.GetOwner(), owner_.Get());
    }
  }
  // "accepted" is the result of Read, the later columns are what could be resolved. A well-formed
  // location naming an unknown entity or holder, or a cell beyond the 4 by 4 box, is accepted with
  // that part empty; a form that cannot be read at all is refused.
  const struct {
    const char* what;
    Bytes bytes;
    bool accepted;
    bool owner;
    bool holder;
    eCell cell;
  } cases[] = {
      {"kind 5", {5, 0}, false, false, false, eCell::None()},
      {"entity 0xFFFF", {1, 0x01, 0xFF, 0xFF}, true, false, false, eCell::None()},
      {"unknown entity", {1, 0x01, 9, 0}, true, false, false, eCell::None()},
      {"unknown holder", {3, 0x09, 7, 0, 'x', 0}, true, true, false, eCell::None()},
      {"cell outside the box", {2, 0x51, 7, 0, 4, 0}, true, true, false, eCell::None()},
      {"cell inside the box", {2, 0x51, 7, 0, 3, 3}, true, true, false, eCell{3, 3}},
      {"string table form", {4, 0x02, 0x80, 0x00, 0}, false, false, false, eCell::None()},
  };
  for (const auto& c : cases) {
    eLocation location;
    EXPECT_EQ(ReadInto(location, c.bytes), c.accepted) << c.what;
    EXPECT_EQ(location.GetOwner() != nullptr, c.owner) << c.what;
    EXPECT_EQ(location.GetHolder() != nullptr, c.holder) << c.what;
    EXPECT_EQ(location.GetCell(), c.cell) << c.what;
  }

  // A holder name must end within 256 bytes.
  Bytes unterminated = {3, 0x09, 7, 0};
  // 300 letters without a zero run past the limit.
  unterminated.insert(unterminated.end(), 300, 'a');
  eLocation location;
  EXPECT_FALSE(ReadInto(location, unterminated));
  // Keeps the 4 leading bytes and 255 letters; with the zero the name takes exactly 256 bytes. No
  // holder has that name, yet the read succeeds.
  unterminated.resize(4 + 255);
  unterminated.push_back(0);
  EXPECT_TRUE(ReadInto(location, unterminated)) << "255 bytes and the zero";
}

}  // namespace
