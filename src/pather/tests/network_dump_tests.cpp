// The network dumps and their console command: the text lines of a small
// seeded network, the cost image's bytes, and the argument forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "geometry/bounding_area.h"
#include "io/active_template.h"
#include "io/repository.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "platform/clock.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"

namespace {

using Pather::Network::eNetwork;

class eDumpTerrain : public Pather::Network::eTerrainGrid {
 public:
  int32_t Width() const override { return 4; }
  int32_t Height() const override { return 4; }
  int32_t TileSize() const override { return 32; }
  Vec2 Origin() const override { return Vec2(0.0f, 0.0f); }
  uint16_t Kind(int32_t x, int32_t y) const override { return kinds[static_cast<size_t>(x + 4 * y)]; }
  std::vector<uint16_t> kinds = std::vector<uint16_t>(16, 0);
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The one file of that name below the folder, empty when there is none.
std::string FindFile(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename() == name) return entry.path().string();
  return {};
}

class NetworkDump : public testing::Test {
 protected:
  NetworkDump() {
    Scene::InitBuiltInTerrainTypes();
    // Terrain costs t + h of 0, 2, closed and 0.5 on the types "ground",
    // "swamp", "no_pass" and "water".
    IoTests::eTextReader reader(R"({pathers
      {Profile "walker" {Network} {Radius 0.05}
        {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}
        {Terrain "ground" 1 "swamp" 0.333333333 "no_pass" -1 "water" 0.6666666667}}
      {Profile "foot"}})");
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
    Core::g_CurrentRandom->SetSeed(77);
    for (int32_t x = 0; x < 4; ++x) {
      terrain_->kinds[static_cast<size_t>(x)] = Scene::GetTerrainPPId(eTag("ground"));
      terrain_->kinds[static_cast<size_t>(x + 4)] = Scene::GetTerrainPPId(eTag("swamp"));
      terrain_->kinds[static_cast<size_t>(x + 8)] = Scene::GetTerrainPPId(eTag("no_pass"));
      terrain_->kinds[static_cast<size_t>(x + 12)] = Scene::GetTerrainPPId(eTag("water"));
    }
    IO::Repository::Clear();
    EXPECT_TRUE(working_.Enter(folder_.Path()));
  }
  ~NetworkDump() override {
    Pather::Network::DestroyAll();
    Pather::ClearProfiles();
    Pather::Network::g_pnetGridSize.SetFloat(640.0f);
    IO::Repository::Clear();
  }

  void BuildAll() {
    Pather::Network::eWorld world;
    world.area = Box2(Vec2(0, 0), Vec2(127, 127));
    world.terrain = terrain_;
    Pather::Network::BuildAll(world);
  }

  // The command's handler on an argument line; the parser's error text.
  static std::string Run(const std::string& arguments) {
    const Core::eCommand* command = Core::FindCommand("dbg_pnetDump");
    EXPECT_NE(command, nullptr);
    ActiveTemplate::eParser parser(arguments, nullptr);
    command->handler(parser);
    return parser.GetError();
  }

  std::shared_ptr<eDumpTerrain> terrain_ = std::make_shared<eDumpTerrain>();
  TestSupport::eTempFolder folder_;
  IoTests::eWorkingFolder working_;
};

TEST_F(NetworkDump, TheLogListsEveryRecordAndTheReleasedOnesAfterARebuild) {
  BuildAll();
  eNetwork* network = Pather::Network::GetNetwork(0);
  ASSERT_NE(network, nullptr);
  network->WriteDumpLog(folder_ / "first.log");
  const std::string first = FileText(folder_ / "first.log");
  EXPECT_NE(first.find("node #0 cost "), std::string::npos);
  EXPECT_NE(first.find("portal #0 n0 "), std::string::npos);
  EXPECT_EQ(first.find("invalid"), std::string::npos);
  EXPECT_EQ(first.find("\n"), first.find("\r\n") + 1);
  // A node line has the form "node #i cost c center x y".
  std::istringstream lines(first);
  std::string word, hash;
  float cost = 0, x = 0, y = 0;
  lines >> word >> hash >> word >> cost >> word >> x >> y;
  EXPECT_EQ(hash, "#0");
  EXPECT_GT(cost, 0.0f);

  // A box over one cell, then its removal: the rebuild releases records,
  // which stay listed as invalid until reused.
  const eBoundingBox2 box(Vec2(10, 10), Vec2(30, 30));
  const int32_t made = network->AddObstacle(box, Pather::kImpassableCost, 1, false);
  network->QueueCells(0, 0, 0, 0);
  network->Update();
  network->RemoveObstacle(made);
  network->Update();
  network->WriteDumpLog(folder_ / "second.log");
  const std::string second = FileText(folder_ / "second.log");
  EXPECT_NE(second.find(" invalid\r\n"), std::string::npos);
  EXPECT_NE(second.find("node #"), std::string::npos);
}

TEST_F(NetworkDump, TheCostMapHasOneGreyBytePerTileTopRowFirst) {
  BuildAll();
  Pather::Network::GetNetwork(0)->WriteCostMap("cost-map.tga");
  const std::string bytes = FileText(FindFile(folder_.Path(), "cost-map.tga"));
  ASSERT_EQ(bytes.size(), 18u + 16u);
  EXPECT_EQ(bytes[2], 3);   // uncompressed grey
  EXPECT_EQ(bytes[16], 8);  // bits per pixel
  EXPECT_EQ(static_cast<uint8_t>(bytes[17]), 0x20);
  const uint8_t expected[4] = {255, 127, 0, 255};  // t + h = 0, 2, closed, 0.5 (clamped to white)
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(static_cast<uint8_t>(bytes[static_cast<size_t>(18 + x + 4 * y)]), expected[y]) << x << "," << y;
}

TEST_F(NetworkDump, TheCommandReadsOneProfileIdAndAlwaysSaysDone) {
  BuildAll();
  CoreTests::eConsoleLines lines({"con_debugs"});
  struct eCase {
    const char* arguments;
    bool error;
    bool files;
  };
  const eCase cases[] = {
      {"", true, false}, {"1 2", true, false}, {"x", true, false}, {"-1", false, false},
      {"99", false, false}, {"1", false, false}, {"0", false, true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    for (const char* name : {"network-dump.log", "cost-map.tga"}) {
      for (std::string found = FindFile(folder_.Path(), name); !found.empty(); found = FindFile(folder_.Path(), name))
        std::filesystem::remove(found);
    }
    const size_t done = lines.Count("dump done");
    const std::string error = Run(c.arguments);
    EXPECT_EQ(!error.empty(), c.error) << error;
    if (std::string(c.arguments).empty()) {
      EXPECT_EQ(error, "dbg_pnetDump <<pather_id>");
    }
    EXPECT_EQ(lines.Count("dump done"), done + (c.error ? 0 : 1));
    EXPECT_EQ(!FindFile(folder_.Path(), "network-dump.log").empty(), c.files);
    EXPECT_EQ(!FindFile(folder_.Path(), "cost-map.tga").empty(), c.files);
  }
}

TEST_F(NetworkDump, BuildAndRebuildFiguresGoToTheDebugLog) {
  TestSupport::eFakeClock clock;
  CoreTests::eConsoleLines lines({"con_debugs"});
  Pather::Network::pro_pnetBuild.SetBool(true);
  BuildAll();
  eNetwork* network = Pather::Network::GetNetwork(0);
  network->QueueCells(0, 0, 1, 1);
  network->Update();
  Pather::Network::pro_pnetBuild.SetBool(false);
  for (const char* text : {"build time: 0 ms", "nodes: ", " portals: ", "cells gap ", "nodes gap ", "edges gap ",
                           "obstacles gap ", "rebuild 4 cells  in 0 ms"})
    EXPECT_EQ(lines.Count(text), 1u) << text;
}


// The golden dumps of the seeded 2 x 2-cell map: made once by this build
// (NetworkDump.DISABLED_WriteTheGoldenDumpsAgain writes them into the tests'
// data folder), checked in, and compared byte for byte, so that any change
// of the partition, the costs, the record order or the formats shows in a
// diff. The map: the four terrain rows, a blocking box in the first cell and
// a costly circle across the cells' corner, then the box removed again.
class NetworkGoldenDump : public NetworkDump {
 protected:
  // The files of the three stages, in a folder: the built map with its two
  // obstacles, the same after the box's removal, and the cost map.
  void WriteStages(const std::string& folder) {
    BuildAll();
    eNetwork* network = Pather::Network::GetNetwork(0);
    ASSERT_NE(network, nullptr);
    const eBoundingBox2 box(Vec2(10, 10), Vec2(30, 40));
    const eBoundingCircle2 circle(Vec2(64, 64), 12.0f);
    const int32_t wall = network->AddObstacle(box, Pather::kImpassableCost, 1, false);
    const int32_t bush = network->AddObstacle(circle, 40.0f, 1, false);
    ASSERT_GE(wall, 0);
    ASSERT_GE(bush, 0);
    network->QueueCells(0, 0, 1, 1);
    network->Update();
    ASSERT_EQ(network->CheckInvariants(), "");
    network->WriteDumpLog(folder + "/network_dump_seeded.log");
    network->RemoveObstacle(wall);
    network->Update();
    ASSERT_EQ(network->CheckInvariants(), "");
    network->WriteDumpLog(folder + "/network_dump_rebuilt.log");
    // The cost map goes where its resource name says, below the working
    // folder, and is copied beside the logs.
    network->WriteCostMap("network_cost_map.tga");
    const std::string written = FindFile(folder_.Path(), "network_cost_map.tga");
    ASSERT_FALSE(written.empty());
    const std::string target = folder + "/network_cost_map.tga";
    if (written != target) {
      std::filesystem::copy_file(written, target, std::filesystem::copy_options::overwrite_existing);
    }
  }
};

TEST_F(NetworkGoldenDump, DISABLED_WriteTheGoldenDumpsAgain) { WriteStages(KESTRAND_TEST_DATA); }

TEST_F(NetworkGoldenDump, TheSeededMapDumpsAsTheGoldenFiles) {
  WriteStages(folder_.Path());
  for (const char* name : {"network_dump_seeded.log", "network_dump_rebuilt.log", "network_cost_map.tga"}) {
    SCOPED_TRACE(name);
    const std::string golden = FileText(std::string(KESTRAND_TEST_DATA) + "/" + name);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(FileText(folder_ / name), golden);
  }
  // What the golden files hold: a blocked node inside the box (on the
  // ground row, whose terrain costs nothing) and a costly one in the
  // circle; after the removal no blocked node there, and released records.
  const auto highest = [](const std::string& text, const Box2& where) {
    float found = 0.0f;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      int index = 0;
      float cost = 0, x = 0, y = 0;
      if (std::sscanf(line.c_str(), "node #%d cost %f center %f %f", &index, &cost, &x, &y) != 4) continue;
      if (x > where.min.x && x < where.max.x && y > where.min.y && y < where.max.y) found = std::max(found, cost);
    }
    return found;
  };
  const Box2 boxOnGround(Vec2(10, 10), Vec2(30, 30));
  const std::string seeded = FileText(folder_ / "network_dump_seeded.log");
  EXPECT_GE(highest(seeded, boxOnGround), Pather::kImpassableCost) << seeded;
  EXPECT_GE(highest(seeded, Box2(Vec2(53, 53), Vec2(63, 63))), 40.0f) << seeded;
  EXPECT_EQ(seeded.find("invalid"), std::string::npos);
  const std::string rebuilt = FileText(folder_ / "network_dump_rebuilt.log");
  EXPECT_LT(highest(rebuilt, boxOnGround), Pather::kImpassableCost) << rebuilt;
  EXPECT_NE(rebuilt.find(" invalid\r\n"), std::string::npos) << rebuilt;
}

}  // namespace
