// Mine fields: the grid a laying field lays over an area, which mines fill
// its cells, the free cell a sapper is sent to, the random point it walks to,
// and the armed mines a scavenging field offers to defusers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_area.h"
#include "math/box3.h"
#include "mission/objects/mine_fields.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/unit_services.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"

namespace {

using Helper::Mining::eLayingField;

// A world whose mines are real entities in the spatial storage, while what item each one is comes
// from a double. Mines are placed first and the field is filled afterwards, since a field sees
// what lies there when it scans.
class MineFields : public MissionTests::eMissionWorld {
 protected:
  void SetUp() override {
    eMissionWorld::SetUp();
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100));
    Scene::GetSpatialStorage(0).Init(map);
    // An entity without an entry counts as no ground item. The space splits the text, so "mine
    // antipersonnel" becomes two tags.
    Helper::InventoryCalls().getGroundItem.Bind([this](const eGameEntity* entity, eTags& tags) {
      auto found = items_.find(entity);
      if (found == items_.end()) return false;
      tags.FromString(found->second, ' ');
      return true;
    });
    // Parsed once for each test; Mine() copies it and adds the armed state through the extender's
    // keys.
    prototype_ = EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "body"}} {Volume "body" {Bone "body"} {Box 2 2 1} {Position 0 0 0.5}}
            {Body {Proper Body Sensible}} {Extender "mine"}})");
  }
  void TearDown() override {
    Helper::InventoryCalls().getGroundItem.Unbind();
    // The mines and their prototype go while the storage they are registered in still stands.
    mines_.clear();
    prototype_ = nullptr;
    Scene::GetSpatialStorage(0).Clear();
    eMissionWorld::TearDown();
  }

  // A mine entity holding an item of the stuff tags, at (x, y), in the area
  // storage; armed by the player unless `armed` is false.
  eGameEntity* Mine(float x, float y, uint8_t player, bool armed = true, const char* stuff = "mine antipersonnel") {
    // Player 1 gives {Extender "mine" {Mined} {Miner 1}}; to_string turns the uint8_t into a
    // number, not a character. For an unarmed mine the player is not used.
    const std::string keys = armed ? "{Extender \"mine\" {Mined} {Miner " + std::to_string(player) + "}}" : "";
    tRef<eGameEntity> mine = EntityTests::GameCopyOf(*prototype_, keys);
    mine->SetState(eEntity::StatePrototype, false);
    const Vec3 at(x, y, 0.0f);
    mine->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    mine->NotifyTransform();
    mine->Refresh();
    // A mine missing from the storage would leave its cell empty for the wrong reason, and the
    // tests of refused mines would pass without proving anything.
    EXPECT_TRUE(mine->GetBodyZone().GetHandle().IsRegistered());
    items_[mine.Get()] = stuff;
    // This reference keeps the mine alive; the raw pointer returned is good only as long as the
    // entry stays.
    mines_.push_back(mine);
    return mine.Get();
  }
  // The new field already counts one reference, which kAdoptRef takes over without adding another.
  // The name "field" is the one the warning about a too large area repeats.
  static tRef<eLayingField> Field(uint8_t player, int32_t kind, const Box2& box) {
    tRef<eLayingField> field(new eLayingField(player, kind), kAdoptRef);
    field->Fill(eBoundingBox2(box.min, box.max), "field");
    return field;
  }
  // A set merges samples that share a cell, so tests that care about repeated cells compare
  // GetCells().size() as well.
  static std::set<std::pair<int, int>> Indices(eLayingField& field) {
    std::set<std::pair<int, int>> indices;
    for (const Helper::Mining::eLayingCell& cell : field.GetCells()) indices.emplace(cell.x, cell.y);
    return indices;
  }

  tRef<eGameEntity> prototype_;
  std::vector<tRef<eGameEntity>> mines_;
  std::map<const eGameEntity*, std::string> items_;
};

TEST_F(MineFields, TheGridSamplesCellCentresInsideTheArea) {
  const Box2 square(Vec2(0, 0), Vec2(100, 100));
  tRef<eLayingField> personnel = Field(1, eLayingField::KindAntipersonnel, square);
  EXPECT_FLOAT_EQ(personnel->GetStep(), 25.0f);
  std::set<std::pair<int, int>> want;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) want.emplace(x, y);
  }
  EXPECT_EQ(Indices(*personnel), want) << "centres 0, 25, 50 and 75; none at 100";
  // With a step of 50 the same square holds only the centres 0 and 50 on each axis.
  EXPECT_EQ(Indices(*Field(1, eLayingField::KindAntitank, square)),
            (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // Indices truncate toward zero: samples on both sides of 0 land in cell 0
  // twice, and a centre outside a circle is left out.
  tRef<eLayingField> around(new eLayingField(1, 0), kAdoptRef);
  around->Fill(eBoundingCircle2(Vec2(0, 0), 30.0f), "round");
  // On each axis the samples -17.5, 7.5 and 32.5 give the indices 0, 0 and 1. Of the nine pairs
  // only (1, 1) is dropped, which leaves four samples in (0, 0) and two each in (1, 0) and (0, 1).
  EXPECT_EQ(around->GetCells().size(), 8u);
  EXPECT_EQ(Indices(*around), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}}))
      << "the samples at -17.5 fall into cell 0; (25, 25) lies outside";
}

TEST_F(MineFields, StepsCountAsAtLeastOneAndHugeAreasAreRefused) {
  // The step is a global setting, so it is put back before the next field is made; the checks in
  // between do not end the test when they fail.
  const int saved = Helper::g_mineApStep.GetInt();
  Helper::g_mineApStep.SetInt(0);
  tRef<eLayingField> fine = Field(1, eLayingField::KindAntipersonnel, Box2(Vec2(0, 0), Vec2(3, 3)));
  EXPECT_FLOAT_EQ(fine->GetStep(), 1.0f);
  EXPECT_EQ(fine->GetCells().size(), 9u) << "centres 0, 1 and 2 on each axis";
  Helper::g_mineApStep.SetInt(saved);

  CoreTests::eWarnings warnings;
  // At a step of 25 this area would need 400000 columns of 4 rows.
  tRef<eLayingField> huge = Field(1, eLayingField::KindAntipersonnel, Box2(Vec2(0, 0), Vec2(1e7f, 100)));
  EXPECT_TRUE(huge->GetCells().empty());
  EXPECT_EQ(warnings.Count("Mine field of zone field too large"), 1u);
  // With no cells the ratio is 0 instead of a division by zero.
  EXPECT_EQ(huge->GetLaidRatio(), 0.0f);
  EXPECT_EQ(huge->FindNearestFreeCell(Vec3(0, 0, 0)).id, -1);
}

TEST_F(MineFields, OnlyArmedMinesOfTheFieldsPlayerFillACell) {
  Mine(25, 25, 1);
  Mine(27, 24, 1);                        // a second mine in the same cell
  Mine(50, 50, 2);                        // another player's
  Mine(75, 75, 1, false);                 // not armed
  Mine(0, 75, 1, true, "mine antitank");  // the wrong kind for this field
  // Made after the mines, because Fill scans the cells as it lays the grid.
  tRef<eLayingField> field = Field(1, eLayingField::KindAntipersonnel, Box2(Vec2(0, 0), Vec2(100, 100)));
  int mined = 0;
  for (const Helper::Mining::eLayingCell& cell : field->GetCells()) {
    if (!cell.mine) continue;
    ++mined;
    EXPECT_EQ(std::make_pair(int{cell.x}, int{cell.y}), std::make_pair(1, 1));
  }
  EXPECT_EQ(mined, 1);
  // One mined cell of sixteen: the second mine at (27, 24) does not count again.
  EXPECT_FLOAT_EQ(field->GetLaidRatio(), 1.0f / 16.0f);

  // The nearest free cell from the mined one's centre is a neighbour; a
  // reservation takes a cell out until its unit goes.
  Helper::Mining::eCellRef first = field->FindNearestFreeCell(Vec3(25, 25, 0));
  ASSERT_GE(first.index, 0);
  // The cells (1, 0), (0, 1), (2, 1) and (1, 2) all lie 25 away, and the tie goes to the first.
  EXPECT_EQ(first.id, 1) << "(1, 0): the first of the four equal neighbours";
  tRef<eGameEntity> sapper(new eGameEntity(), kAdoptRef);
  first.Reserve(sapper.Get());
  EXPECT_NE(field->FindNearestFreeCell(Vec3(25, 25, 0)).index, first.index);
  // Drops the last reference to the sapper; the reservation does not keep it alive, so the cell
  // comes free without a call to undo it.
  sapper = nullptr;
  EXPECT_EQ(field->FindNearestFreeCell(Vec3(25, 25, 0)).index, first.index) << "the weak link emptied";
}

TEST_F(MineFields, AFullFieldIsCompleteAndHasNoFreeCell) {
  // An area smaller than one step still gets a single cell.
  tRef<eLayingField> field = Field(1, 0, Box2(Vec2(0, 0), Vec2(20, 20)));
  ASSERT_EQ(field->GetCells().size(), 1u);
  EXPECT_FALSE(field->IsComplete());
  Helper::Mining::eCellRef cell = field->FindNearestFreeCell(Vec3(100, 100, 0));
  ASSERT_EQ(cell.id, 0);
  // A mine laid later shows once its cell is scanned again.
  Mine(2, 2, 1, true, "mine");
  // IsComplete goes by the last scan, not by what lies in the storage now. The bare tag "mine" is
  // enough for this field once the cell is scanned.
  EXPECT_FALSE(field->IsComplete());
  cell.Rescan();
  EXPECT_TRUE(field->IsComplete());
  EXPECT_EQ(field->FindNearestFreeCell(Vec3(0, 0, 0)).id, -1);
  EXPECT_EQ(field->FindNearestFreeCell(Vec3(0, 0, 0)).field, nullptr);
}

TEST_F(MineFields, ACellMarkedLaidIsNoLongerOfferedThoughNoMineLiesThere) {
  // The two cells are centred at x 0 and 25.
  tRef<eLayingField> field = Field(1, 0, Box2(Vec2(0, 0), Vec2(40, 20)));
  ASSERT_EQ(field->GetCells().size(), 2u);
  Helper::Mining::eCellRef failed = field->FindNearestFreeCell(Vec3(0, 0, 0));
  ASSERT_EQ(failed.index, 0);
  failed.MarkLaid();
  // A mark only stops the cell from being offered; completeness still asks for a mine in each
  // cell.
  EXPECT_FALSE(field->IsComplete()) << "nothing lies there";
  Helper::Mining::eCellRef next = field->FindNearestFreeCell(Vec3(0, 0, 0));
  EXPECT_EQ(next.index, 1);
  // The mark scans the cell again: a mine laid there shows.
  Mine(27, 2, 1, true, "mine");
  next.MarkLaid();
  EXPECT_TRUE(field->GetCells()[1].mine);
  EXPECT_EQ(field->FindNearestFreeCell(Vec3(0, 0, 0)).id, -1);
  // An empty reference marks nothing.
  Helper::Mining::eCellRef().MarkLaid();
}

TEST_F(MineFields, RandomPointsStayWithinAQuarterCellOfTheCentre) {
  tRef<eLayingField> field = Field(1, eLayingField::KindAntitank, Box2(Vec2(0, 0), Vec2(100, 100)));
  // (60, 10) is about 14 from the centre (50, 0) and about 41 from (50, 50), so cell (1, 0) is
  // taken.
  Helper::Mining::eCellRef cell = field->FindNearestFreeCell(Vec3(60, 10, 0));
  ASSERT_EQ(cell.id, 1);
  float spreadX = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const Vec2 point = cell.RandomPoint();
    EXPECT_LE(std::fabs(point.x - 50.0f), 12.5f);
    EXPECT_LE(std::fabs(point.y - 0.0f), 12.5f);
    spreadX = std::max(spreadX, std::fabs(point.x - 50.0f));
  }
  // A method that returned the centre each time would meet both bounds above, so the widest offset
  // must also pass about half of the 12.5 allowed.
  EXPECT_GT(spreadX, 6.0f) << "the points do spread";
}

TEST_F(MineFields, DefusersGetTheNearestMineNobodyWorksOn) {
  tRef<Helper::Defusing::eScavengingField> field(new Helper::Defusing::eScavengingField(1), kAdoptRef);
  // The list is built from left to right, so cell i holds mines_[i]. Seen from x = 50 the mines
  // are 40, 10 and 30 away.
  for (eGameEntity* mine : {Mine(10, 0, 1), Mine(40, 0, 1), Mine(80, 0, 1)}) {
    field->GetCells().emplace_back();
    field->GetCells().back().mine.Set(mine);
  }
  Helper::Defusing::eCellRef nearest = field->FindNearestMine(Vec3(50, 0, 0));
  ASSERT_EQ(nearest.index, 1);
  tRef<eGameEntity> sapper(new eGameEntity(), kAdoptRef);
  nearest.SetDefuser(sapper.Get());
  // With the mine at 40 taken, the one at 80 (30 away) comes before the one at 10 (40 away).
  EXPECT_EQ(field->FindNearestMine(Vec3(50, 0, 0)).index, 2);
  nearest.CheckDefused();
  EXPECT_NE(nearest.GetMine(), nullptr) << "an armed mine stays";
  // mines_ held the last reference, and the cell's link does not keep the mine alive.
  mines_[2] = nullptr;
  EXPECT_EQ(field->FindNearestMine(Vec3(50, 0, 0)).index, 0) << "a destroyed mine leaves its cell";
  nearest.ClearDefuser();
  EXPECT_EQ(field->FindNearestMine(Vec3(50, 0, 0)).index, 1);
}

}  // namespace
