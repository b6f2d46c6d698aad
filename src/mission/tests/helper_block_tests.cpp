#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "scene/files/scene_file.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eHelperBlock;

// Every collection replaced by a fake that records what it reads and writes
// a word of its own (or nothing, when it is empty).
class HelperBlock : public testing::Test {
 protected:
  void SetUp() override {
    for (int32_t i = 1; i <= Helper::kHelperBlockCount; ++i) {
      const auto block = static_cast<eHelperBlock>(i);
      const std::string keyword = Helper::BlockKeyword(block);
      bindings_.push_back(std::make_unique<Helper::eBlockBinding>(
          block, Helper::eBlockHandlers{
                     [this, keyword](eSDLReader& reader) { read_.push_back(keyword + ":" + reader.GetIdent()); },
                     [this, block, keyword](eSDLWriter& writer) {
                       if (!filled_) return;
                       if (Helper::WritesOwnBlocks(block)) {
                         // One block per item, opened under the helper keyword.
                         writer.OpenBlock(block).WriteString("a");
                         writer << eSDLWriter::EndBlock;
                         writer.OpenBlock(block).WriteString("b");
                         writer << eSDLWriter::EndBlock;
                       } else {
                         writer.WriteString(keyword);
                       }
                     }}));
    }
  }

  std::string Saved(int32_t parts) {
    return IoTests::Written([&](eSDLWriter& writer) { Helper::Save(writer, parts); });
  }

  std::vector<std::unique_ptr<Helper::eBlockBinding>> bindings_;
  std::vector<std::string> read_;
  bool filled_ = true;
};

TEST_F(HelperBlock, SaveWritesTheBuildingsWithTheMapAndTheRestWithTheMissionInItsOrder) {
  EXPECT_EQ(Saved(Helper::kPartMap), "{edifice \"edifice\"}\r\n");
  EXPECT_EQ(Saved(Helper::kPartMission),
            "{event \"a\"}{event \"b\"}{zone \"a\"}{zone \"b\"}{tasks \"tasks\"}\r\n"
            "{cameras \"cameras\"}\r\n{vars \"vars\"}\r\n{functions \"functions\"}\r\n"
            "{triggers \"triggers\"}\r\n{waypoints \"a\"}{waypoints \"b\"}{modifiers \"modifiers\"}\r\n");
  // Saving twice gives the same text.
  EXPECT_EQ(Saved(Helper::kPartMission), Saved(Helper::kPartMission));

  // Empty collections write no blocks at all.
  filled_ = false;
  EXPECT_EQ(Saved(Helper::kPartMap | Helper::kPartMission), "");
}

TEST_F(HelperBlock, LoadDispatchesBlocksInAnyOrderAndAnyCaseAndRefusesOtherWords) {
  {
    IoTests::eTextReader reader("{Triggers t1} {zone z1} {ZONE z2} {edifice house}}");
    Helper::Load(*reader);
    reader->Next(eSDLToken::BlockEnd);  // the caller's '}'
    reader->Close();
  }
  EXPECT_EQ(read_, (std::vector<std::string>{"triggers:t1", "zone:z1", "zone:z2", "edifice:house"}));

  // An unknown word stops the load there; what was read before stays read.
  read_.clear();
  EXPECT_EQ(CoreTests::FatalMessage([] {
              IoTests::eTextReader reader("{tasks t} {trigger x}}");
              Helper::Load(*reader);
            }),
            "unexpected token");
  EXPECT_EQ(read_, std::vector<std::string>{"tasks:t"});

  // So is the keyword of a collection that is not bound.
  bindings_.clear();
  const Helper::eBlockBinding none(Helper::kBlockVars, {});
  EXPECT_FALSE(Helper::IsBlockBound(Helper::kBlockVars));
  EXPECT_EQ(CoreTests::FatalMessage([] {
              IoTests::eTextReader reader("{vars x}}");
              Helper::Load(*reader);
            }),
            "unexpected token");
}

TEST(HelperBlockScene, TheSceneFilesReadAndWriteTheHelperBlockThroughIt) {
  EXPECT_TRUE(Scene::SceneFileCalls().readHelpers.IsBound());
  EXPECT_TRUE(Scene::SceneFileCalls().writeHelpers.IsBound());
}

}  // namespace
