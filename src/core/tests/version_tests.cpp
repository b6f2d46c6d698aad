#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/diagnostics.h"
#include "core/profiling.h"
#include "testsupport/core/log_capture.h"
#include "core/version.h"
#include "platform/file_system.h"
#include "testsupport/temp_folder.h"

namespace {

using Core::eProfileSample;

// Texts as the localised-text table would give them.
std::string TestTexts(const std::string& key) {
  if (key == "product_name") return "Kestrand";
  if (key == "editor_name") return "Editor";
  return key;
}

class Version : public ::testing::Test {
 protected:
  void TearDown() override {
    Core::SetPatchCount(0);
    Core::SetVersionTextLookup({});
  }
};

TEST_F(Version, TextCountsThePatchesMountedAtStart) {
  for (auto [patches, text] : {std::pair{0, "1.04e.0"}, std::pair{2, "1.04e.2"}, std::pair{12, "1.04e.12"}}) {
    Core::SetPatchCount(patches);
    EXPECT_STREQ(Core::GetVersionText(), text);
  }
}

TEST_F(Version, ProductNameJoinsTheLocalisedNamesAndFallsBackToTheKeys) {
  EXPECT_STREQ(Core::GetProductName(), "product_name editor_name");
  Core::SetVersionTextLookup(&TestTexts);
  EXPECT_STREQ(Core::GetProductName(), "Kestrand Editor");
  // A text longer than the buffer is cut, never written past it.
  Core::SetVersionTextLookup([](const std::string&) { return std::string(400, 'x'); });
  EXPECT_EQ(std::string(Core::GetProductName()), std::string(255, 'x'));
}

TEST_F(Version, CommandAndStartUpLineReportProductAndVersion) {
  CoreTests::eFreshLog log;
  Core::SetVersionTextLookup(&TestTexts);
  Core::SetPatchCount(2);

  const Core::eCommand* command = Core::FindCommand("s_version");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->help, "get version of product");
  // The command reads no arguments: any parser will do.
  alignas(64) unsigned char parser[512] = {};
  command->handler(*reinterpret_cast<ActiveTemplate::eParser*>(parser));
  EXPECT_EQ(log.Content(), "Product: Kestrand Editor\r\nVersion: 1.04e.2\r\n");

  Core::LogVersion();
  const std::string content = log.Content();
  const std::string line = content.substr(content.find("Kestrand Editor, ver"));
  EXPECT_TRUE(
      std::regex_match(line, std::regex(R"(Kestrand Editor, ver 1\.04e\.2 \[\d\d\.\d\d\.\d{4}, \d\d:\d\d\]\r\n)")))
      << line;
}

// --- Profiling samples ---------------------------------------------------------

class ProfileRing : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::ClearProfileSamples();
    gather = Core::FindVariable("pro_graphQuantGather");
  }
  void TearDown() override {
    gather->SetInt(1);
    Core::ClearProfileSamples();
  }
  static void Post(int32_t kind, int32_t time, int64_t start = 0) {
    Core::PostProfileSample({kind, start, start + 1, time});
  }
  static std::vector<int32_t> Kinds() {
    std::vector<int32_t> kinds;
    for (const eProfileSample& sample : Core::GetProfileSamples()) kinds.push_back(sample.kind);
    return kinds;
  }

  Core::eConsoleVariable* gather = nullptr;
};

TEST_F(ProfileRing, KeepsAtMostThreeSamplesOfAKindBetweenQuantsOfOneGameTime) {
  EXPECT_EQ(gather->GetInt(), 1);
  Post(eProfileSample::Quant, 100);
  for (int i = 0; i < 4; ++i) Post(eProfileSample::Render, 100);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{1, 2, 2, 2}));

  Post(3, 100);                       // another kind has its own three
  Post(eProfileSample::Render, 120);  // a new game time starts over
  Post(eProfileSample::Quant, 120);
  Post(eProfileSample::Render, 120);  // after the quant sample
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{1, 2, 2, 2, 3, 2, 1, 2}));

  Core::ClearProfileSamples();
  gather->SetInt(0);
  for (int i = 0; i < 4; ++i) Post(eProfileSample::Render, 100);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{2, 2, 2, 2}));
}

TEST_F(ProfileRing, KeepsThe1023NewestSamples) {
  gather->SetInt(0);
  for (int i = 0; i < 1023; ++i) Post(eProfileSample::Quant, i, i);
  std::vector<eProfileSample> samples = Core::GetProfileSamples();
  ASSERT_EQ(samples.size(), 1023u);
  EXPECT_EQ(samples.front().start, 0);

  for (int i = 1023; i < 1030; ++i) Post(eProfileSample::Quant, i, i);
  samples = Core::GetProfileSamples();
  ASSERT_EQ(samples.size(), 1023u);
  EXPECT_EQ(samples.front().start, 7);
  EXPECT_EQ(samples.back().start, 1029);
  EXPECT_EQ(samples.back().time, 1029);
}

TEST(ProfileGraphs, QuantAndRenderAreRegisteredOpaqueAndNewKindsAreMadeOpaque) {
  const Core::eProfileGraph* quant = Core::FindProfileGraph(eProfileSample::Quant);
  const Core::eProfileGraph* render = Core::FindProfileGraph(eProfileSample::Render);
  ASSERT_NE(quant, nullptr);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(quant->name, "quant");
  EXPECT_EQ(quant->colour.GetValue(), 0xff00ffffu);
  EXPECT_EQ(render->name, "render");
  EXPECT_EQ(render->colour.GetValue(), 0xffffff00u);
  EXPECT_TRUE(quant->shown && render->shown);

  Core::RegisterProfileGraph(77, "test", eRGBAColor(0x00123456));
  const Core::eProfileGraph* added = Core::FindProfileGraph(77);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->colour.GetValue(), 0xff123456u);
  EXPECT_EQ(Core::FindProfileGraph(78), nullptr);
}

// --- Diagnostics -------------------------------------------------------------------

class WriteCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::SetDiskPathResolver([this](const std::string& name) {
      asked.push_back(name);
      return folder / name;
    });
  }
  void TearDown() override { Core::SetDiskPathResolver({}); }

  TestSupport::eTempFolder folder;
  std::vector<std::string> asked;
};

TEST_F(WriteCheck, AMissingOrWritableFileCanBeWrittenAReadOnlyOneNotEvenByRoot) {
  folder.Write("maps/open.scn", "x");
  const std::string locked = folder.Write("maps/locked.scn", "x");
  ASSERT_TRUE(Platform::SetReadOnly(locked, true));
  EXPECT_TRUE(Core::CanWriteFile("maps/missing.scn"));
  EXPECT_TRUE(Core::CanWriteFile("maps/open.scn"));
  EXPECT_FALSE(Core::CanWriteFile("maps/locked.scn"));
  EXPECT_TRUE(Platform::SetReadOnly(locked, false));
}

TEST_F(WriteCheck, AListIsWritableWhenEmptyAndStopsAtTheFirstFileThatIsNot) {
  EXPECT_TRUE(Core::CanWriteFiles({}));
  const std::string locked = folder.Write("b.scn", "x");
  ASSERT_TRUE(Platform::SetReadOnly(locked, true));
  EXPECT_FALSE(Core::CanWriteFiles({"a.scn", "b.scn", "c.scn"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"a.scn", "b.scn"}));
  EXPECT_TRUE(Core::CanWriteFiles({"a.scn", "c.scn"}));
  EXPECT_TRUE(Platform::SetReadOnly(locked, false));
}

TEST(LogBlock, TheKeySequenceWritesVersionAndBuildOnlyRightAfterTheArmingKey) {
  CoreTests::eFreshLog log;
  const std::string path = Core::LogBlockPath();
  EXPECT_EQ(path, log.Folder().Path() + "/my games/kestrand/log/ibv.log");
  struct Key {
    int key;
    bool ctrl, shift, alt;
  };
  const Key arm{'I', true, true, true}, write{'W', false, false, false};
  struct Case {
    std::vector<Key> keys;
    bool written;
  };
  const Case cases[] = {
      {{arm, write}, true},
      {{arm, {'X', false, false, false}, write}, false},  // another key between
      {{write}, false},
      {{arm, {'W', true, false, false}}, false},   // W with a modifier
      {{{'I', true, true, false}, write}, false},  // I without Alt does not arm
      {{arm, arm, write}, true},
  };
  for (const Case& c : cases) {
    if (Platform::FileExists(path)) {
      ASSERT_TRUE(Platform::DeleteFile(path));
    }
    bool written = false;
    for (const Key& key : c.keys) written = Core::HandleDiagnosticsKey(key.key, key.ctrl, key.shift, key.alt);
    EXPECT_EQ(written, c.written) << c.keys.size() << " keys";
    EXPECT_EQ(Platform::FileExists(path), c.written) << c.keys.size() << " keys";
  }
  const std::string block = TestSupport::ReadFile(path);
  ASSERT_EQ(block.size(), Core::kLogBlockSize);
  EXPECT_EQ(block.rfind("kestrand 1.04e\r\nbuild: ", 0), 0u) << block;
  EXPECT_EQ(block.substr(block.size() - 2), "\r\n");
}

TEST(LogBlock, IsReplacedWholeAndAFolderInTheWayWritesNothing) {
  CoreTests::eFreshLog log;
  const std::string path = Core::LogBlockPath();
  TestSupport::WriteFile(path, std::string(1000, 'z'));
  Core::WriteLogBlock();
  EXPECT_EQ(TestSupport::ReadFile(path).size(), Core::kLogBlockSize);

  ASSERT_TRUE(Platform::DeleteFile(path));
  ASSERT_TRUE(Platform::MakeDirectory(path));
  Core::WriteLogBlock();  // no message, nothing written
  EXPECT_TRUE(Platform::DirectoryExists(path));
  EXPECT_TRUE(Platform::RemoveDirectory(path));
}

TEST(SyncVariables, AreRegisteredWithTheirTypesAndDefaults) {
  using eType = Core::eConsoleVariable::eType;
  struct Expected {
    const char* name;
    eType type;
    float value;
  };
  const Expected table[] = {
      {"pro_graphQuantGather", eType::Int, 1}, {"mp_dbgQuantFrames", eType::Bool, 0},
      {"mp_syncPeriod", eType::Int, 5000},     {"mp_syncLevel", eType::Int, 1},
      {"mp_slowdown", eType::Float, 2.0f},     {"mp_lagToWait", eType::Int, 3000},
      {"mp_maxClientlag", eType::Int, 750},    {"mp_waitTime", eType::Int, 30},
      {"mp_waitsThreshold", eType::Int, 0},    {"mp_allowDesync", eType::Bool, 0},
      {"mp_PausedOutOfSync", eType::Bool, 0},  {"mp_testing", eType::Int, 0},
      {"mp_dumping", eType::Bool, 0},          {"mp_fogReplay", eType::Bool, 1},
      {"mp_deviceReplay", eType::Bool, 0},     {"s_shotMovie", eType::Int, 0},
      {"s_deltaQuant", eType::Int, 0},         {"pro_sleepRender", eType::Int, 0},
      {"r_waitForRenderDone", eType::Int, 0},
  };
  for (const Expected& e : table) {
    const Core::eConsoleVariable* variable = Core::FindVariable(e.name);
    ASSERT_NE(variable, nullptr) << e.name;
    EXPECT_EQ(variable->Type(), e.type) << e.name;
    switch (e.type) {
      case eType::Bool:
        EXPECT_EQ(variable->GetBool(), e.value != 0) << e.name;
        break;
      case eType::Int:
        EXPECT_EQ(variable->GetInt(), static_cast<int>(e.value)) << e.name;
        break;
      default:
        EXPECT_FLOAT_EQ(variable->GetFloat(), e.value) << e.name;
        break;
    }
  }
}

}  // namespace
