#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "io/repository.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using RenderTests::MakeDds;
using RenderTests::MakeTga;

// Two by two pixels at 3 bytes each make the 12 bytes of the body.
std::string Tga() { return MakeTga(2, 2, 2, 24, 0, std::string(12, '\x40')); }

class eBitmapLoadingTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    Put("/texture/common/checker.dds", MakeDds(4, 4, 1, 0));
  }
  static std::string Find(const std::string& name, bool* isImage = nullptr) {
    bool image = false;
    const std::optional<std::string> found = Bitmap::FindBitmapFile(name, image);
    if (isImage) *isImage = image;
    return found ? *found : "<none>";
  }
};

TEST_F(eBitmapLoadingTest, DescriptionsWinOverImagesAndLaterExtensionsOverEarlier) {
  // Starts as true so that the check for false below proves the look-up wrote it.
  bool isImage = true;
  Put("/texture/a.ebm", "{bitmap}");
  Put("/texture/a.tex", "{bitmap}");
  Put("/texture/a.jpg", "");
  EXPECT_EQ(Find("/texture/a", &isImage), "/texture/a.tex");
  EXPECT_FALSE(isImage);

  // Each row lists the files that exist and the one that must win. Together they rank .jpg over
  // .bmp, .bmp over .tga and .tga over .dds. The files are empty, as the look-up goes by name
  // alone.
  const std::vector<std::pair<std::vector<const char*>, const char*>> images = {
      {{".dds", ".tga"}, ".tga"}, {{".tga", ".bmp"}, ".bmp"}, {{".dds", ".bmp", ".jpg"}, ".jpg"}, {{".dds"}, ".dds"}};
  int n = 0;
  for (const auto& [extensions, winner] : images) {
    const std::string base = "/texture/b" + std::to_string(n++);
    for (const char* extension : extensions) Put(base + extension, "");
    EXPECT_EQ(Find(base, &isImage), base + winner);
    EXPECT_TRUE(isImage);
    // A name given with an image extension stands for the same picture.
    EXPECT_EQ(Find(base + ".dds"), base + winner);
  }
  EXPECT_EQ(Find("/texture/missing"), "<none>");
  EXPECT_EQ(Find(""), "<none>");
  // Only the base name matches outside the interface and map folders.
  Put("/texture/c_01.tga", "");
  // Neither a numbered sibling nor a longer name that merely begins with "c" may answer for it.
  Put("/texture/cx.tga", "");
  EXPECT_EQ(Find("/texture/c"), "<none>");
}

// The matching names carry two digits after the base, with or without an underscore, or no number
// at all. A letter between base and digits, a letter after them, or the lone digit of "ar1" breaks
// the match, and under /texture the number is not accepted.
TEST_F(eBitmapLoadingTest, NumberedSiblingsAreFramesOnlyInTheInterfaceAndMapFolders) {
  struct eCase {
    const char* base;
    const char* file;
    bool match;
  };
  const std::vector<eCase> cases = {
      {"arrow", "/texture/arrow.tga", true},       {"arrow", "/interface/x/arrow_01.tga", true},
      {"arrow", "/interface/arrow07.tga", true},   {"arrow", "/map/arrow_12.dds", true},
      {"arrow", "/interface/arrowx01.tga", false}, {"arrow", "/texture/arrow_01.tga", false},
      {"ar", "/interface/ar1.tga", false},         {"arrow", "/interface/arrow_1x.tga", false},
  };
  for (const eCase& c : cases) EXPECT_EQ(Bitmap::MatchFrameName(c.base, c.file), c.match) << c.file;
}

TEST_F(eBitmapLoadingTest, AnInterfaceImageWithoutADescriptionGetsAGeneratedOne) {
  Put("/interface/icons/arrow_01.tga", Tga());
  Put("/interface/icons/arrow_02.tga", Tga());
  Put("/interface/icons/arrowx01.tga", Tga());
  // No description was put, so the loader builds one from the two numbered files. The arrowx01
  // file must stay out, which the count of 2 checks.
  tRef<eBitmap> arrow = Bitmap::LoadBitmap("/interface/icons/arrow");
  ASSERT_EQ(arrow->GetFrames().size(), 2u);
  EXPECT_EQ(arrow->GetFrames()[0].image, "/interface/icons/arrow_01.tga");
  EXPECT_EQ(arrow->GetFrames()[1].image, "/interface/icons/arrow_02.tga");
  EXPECT_EQ(arrow->GetName(), "/interface/icons/arrow");
  EXPECT_EQ(arrow->GetFlags() & eBitmap::Substitute, 0u);
  // The generated description shows up in the repository under the .ebm name, although the test
  // never put it there.
  EXPECT_TRUE(IO::Repository::Exists("/interface/icons/arrow.ebm"));
  // Once its bitmap is let go, the entry is generated anew rather than read.
  arrow.Reset();
  // The reference has to be dropped first, otherwise the bitmap would still be in use when
  // resources are released.
  IO::Repository::ReleaseResources();
  // The loaded bitmap is a temporary that dies at the end of this statement, so nobody uses it
  // when the purge below runs.
  EXPECT_EQ(Bitmap::LoadBitmap("/interface/icons/arrow")->GetFrames().size(), 2u);
  // The generated entry goes once nobody uses its bitmap.
  IO::Repository::Purge();
  EXPECT_FALSE(IO::Repository::Exists("/interface/icons/arrow.ebm"));
}

// The numbered brick files lie under /texture, where they do not count as frames, so "brick" is
// missing. Each load then gives a new bitmap with the Substitute flag and the requested name, but
// the texture behind them is one and the same.
TEST_F(eBitmapLoadingTest, MissingPicturesGetTheirOwnCopiesOfTheChecker) {
  Put("/texture/walls/brick_01.tga", Tga());
  Put("/texture/walls/brick_02.tga", Tga());
  tRef<eBitmap> first = Bitmap::LoadBitmap("/texture/walls/brick");
  tRef<eBitmap> second = Bitmap::LoadBitmap("/texture/walls/brick");
  EXPECT_NE(first.Get(), second.Get());
  ASSERT_NE(first->GetTexture(), nullptr);
  EXPECT_EQ(first->GetTexture(), second->GetTexture());
  EXPECT_NE(first->GetFlags() & eBitmap::Substitute, 0u);
  EXPECT_EQ(first->GetName(), "/texture/walls/brick");
  EXPECT_EQ(first->GetFrames().size(), 1u);

  // A checker description is built once and shared the same way.
  Put("/texture/common/checker.ebm", "{bitmap {Frame \"checker.dds\"}}");
  tRef<eBitmap> third = Bitmap::LoadBitmap("/interface/none");
  tRef<eBitmap> fourth = Bitmap::LoadBitmap("/interface/none");
  ASSERT_NE(third->GetTexture(), nullptr);
  EXPECT_EQ(third->GetTexture(), fourth->GetTexture());
  EXPECT_EQ(third->GetFrames()[0].image, "/texture/common/checker.dds");
}

TEST_F(eBitmapLoadingTest, TheSampleGameFolderHasTheCheckerForMissingPictures) {
  // Empties the repository so that the checker put by SetUp cannot answer. The working folder is
  // entered before mounting because "resource/" is a relative path.
  IO::Repository::Clear();
  ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
  IO::Repository::Mount("resource/", "resource/");
  tRef<eBitmap> missing = Bitmap::LoadBitmap("/texture/nowhere/nothing");
  ASSERT_NE(missing->GetTexture(), nullptr);
  EXPECT_NE(missing->GetFlags() & eBitmap::Substitute, 0u);
  EXPECT_GT(missing->GetTexture()->GetSize().x, 1);
}

TEST_F(eBitmapLoadingTest, SearchPathAndAliasNamesResolveBeforeTheLookUp) {
  Put("/texture/units/tank.tga", Tga());
  // "$/" stands for the pushed search folder, so the name only resolves while that folder is on
  // the stack. After the pop, normalizing just strips the prefix and leaves "tank".
  Bitmap::PushSearchPath("/texture/units");
  EXPECT_EQ(Find("$/tank"), "/texture/units/tank.tga");
  Bitmap::PopSearchPath();
  std::string name = "$/tank";
  Bitmap::NormalizeName(name);
  EXPECT_EQ(name, "tank");
  EXPECT_TRUE(IO::Repository::ImageExists("/texture/units/tank"));
  EXPECT_FALSE(IO::Repository::ImageExists("/texture/units/tiger"));
}

TEST_F(eBitmapLoadingTest, DescriptionsLoadAsSharedResources) {
  Put("/texture/sky.tga", Tga());
  Put("/texture/sky.ebm", "{bitmap {Blend Alpha} {Frame \"sky.tga\"}}");
  tRef<eBitmap> first = Bitmap::LoadBitmap("/texture/sky");
  // The same name in capitals must reach the same object, so sharing does not depend on letter
  // case.
  tRef<eBitmap> second = Bitmap::LoadBitmap("/TEXTURE/SKY");
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(first->GetBlend(), 3u);
}

TEST_F(eBitmapLoadingTest, ALookUpBatchAnswersAsPlainLookUpsAndForgetsWhenItEnds) {
  Put("/interface/icons/arrow_01.tga", Tga());
  Put("/texture/sky.tga", Tga());
  Put("/texture/sky.ebm", "{bitmap {Frame \"sky.tga\"}}");
  Put("/texture/a/tank.tga", Tga());
  Put("/texture/b/tank.tga", Tga());
  tRef<eBitmap> sky = Bitmap::LoadBitmap("/texture/sky");
  {
    // Batches may nest, and both last until the end of this block. Loads inside must give what
    // they would give without a batch; asking for the same name twice also covers an answer the
    // batch may have remembered.
    const Bitmap::eLookupBatch outer;
    const Bitmap::eLookupBatch inner;
    EXPECT_EQ(Bitmap::LoadBitmap("/texture/sky").Get(), sky.Get());
    EXPECT_EQ(Bitmap::LoadBitmap("/texture/sky").Get(), sky.Get());
    tRef<eBitmap> arrow = Bitmap::LoadBitmap("/interface/icons/arrow");
    EXPECT_EQ(arrow->GetName(), "/interface/icons/arrow");
    EXPECT_EQ(Bitmap::LoadBitmap("/interface/icons/arrow").Get(), arrow.Get());
    EXPECT_NE(arrow.Get(), sky.Get());
    // Every missing picture still gets a stand-in of its own.
    tRef<eBitmap> missing = Bitmap::LoadBitmap("/texture/missing");
    EXPECT_NE(missing->GetFlags() & eBitmap::Substitute, 0u);
    EXPECT_NE(Bitmap::LoadBitmap("/texture/missing").Get(), missing.Get());
    // The same "$/" name in another search folder is another picture.
    Bitmap::PushSearchPath("/texture/a");
    tRef<eBitmap> tankA = Bitmap::LoadBitmap("$/tank");
    Bitmap::PopSearchPath();
    Bitmap::PushSearchPath("/texture/b");
    tRef<eBitmap> tankB = Bitmap::LoadBitmap("$/tank");
    Bitmap::PopSearchPath();
    EXPECT_EQ(tankA->GetName(), "/texture/a/tank");
    EXPECT_EQ(tankB->GetName(), "/texture/b/tank");
  }
  // Past the batch a change of the repository shows at once, in the next
  // batch too.
  Put("/texture/sky.tex", "{bitmap {Frame \"sky.tga\"}}");
  // A .tex description wins over .ebm, so the name now leads to another file and another bitmap.
  // An answer kept from the ended batch would still give the old one, which "sky" keeps alive for
  // the comparison.
  tRef<eBitmap> changed = Bitmap::LoadBitmap("/texture/sky");
  EXPECT_NE(changed.Get(), sky.Get());
  const Bitmap::eLookupBatch next;
  EXPECT_EQ(Bitmap::LoadBitmap("/texture/sky").Get(), changed.Get());
}

}  // namespace
