/*
 * Checks the bitmap object itself: reading and writing its description, timing its frames, and
 * building textures from them. Most tests put a description into the repository, construct the
 * bitmap from it and look at frames, axes and flags. Pictures are needed only once textures are
 * created, which is why many descriptions name files that do not exist. The texture tests put the
 * pictures first, call CreateTextures and then read sizes, rectangles or texels back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/sdl_writer.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/image.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using RenderTests::MakeDds;
using RenderTests::MakeTga;

// A w x h 24-bit TGA of one colour (B, G, R bytes).
std::string PlainTga(int width, int height, const std::string& bgr = "\x10\x20\x30") {
  // The default bytes 10 20 30 are blue, green and red, so they read back as the texel 0xFF302010,
  // opaque because the file has no alpha.
  std::string body;
  for (int i = 0; i < width * height; ++i) body += bgr;
  return MakeTga(2, width, height, 24, 0, body);
}

// Described stores the text before it constructs the bitmap, since the constructor reads it by
// name and raises an error on damaged text. Calls that keep the default name replace the text of
// the call before. Written returns only the inside of the description, so a caller that reads it
// again must add the "{bitmap ...}" around it.
class eBitmapTest : public RenderTests::eImageTest {
 protected:
  tRef<eBitmap> Described(const std::string& text, const std::string& name = "/interface/pic.ebm") {
    Put(name, text);
    return tRef<eBitmap>(new eBitmap(name, true), kAdoptRef);
  }
  static std::string Written(eBitmap& bitmap) {
    return IoTests::Written([&](eSDLWriter& writer) { bitmap.Write(writer, 0); });
  }
};

TEST_F(eBitmapTest, ADescriptionGivesFramesAxesAndFlags) {
  tRef<eBitmap> plain = Described("{bitmap {Frame \"a.tga\"}}");
  ASSERT_EQ(plain->GetFrames().size(), 1u);
  EXPECT_EQ(plain->GetFrames()[0].duration, 0);
  EXPECT_EQ(plain->GetFrames()[0].axis, tPoint2<int32_t>());
  EXPECT_EQ(plain->GetFlags(), 0x7u);
  EXPECT_EQ(plain->GetName(), "/interface/pic");
  // A bare frame name is resolved against the description's folder. One with a leading slash, as
  // in the next case, stands by itself and is lowered in case.
  EXPECT_EQ(plain->GetFramePath(0), "/interface/a.tga");

  tRef<eBitmap> cursor = Described("{bitmap {Cursor 1} {Frame \"/common/A.TGA\" 40}}");
  // Cursor 1 switches on three flags together, all within the mask 0xC8, and a later Cursor 0
  // takes all three away again.
  EXPECT_EQ(cursor->GetFlags() & 0xC8u, eBitmap::Cursor | eBitmap::TextureAnimation | eBitmap::NoCompression);
  EXPECT_EQ(cursor->GetFramePath(0), "/common/a.tga");
  EXPECT_EQ(Described("{bitmap {Cursor 1} {Cursor 0}}")->GetFlags() & 0xC8u, 0u);

  tRef<eBitmap> blend = Described("{bitmap {Blend Alpha Loop} {NoCompression} {Mipmap 0}}");
  // One Blend entry can carry both the mode and the Loop flag.
  EXPECT_EQ(blend->GetBlend(), 3u);
  EXPECT_EQ(blend->GetFlags() & (eBitmap::Loop | eBitmap::NoCompression | eBitmap::Mipmap),
            eBitmap::Loop | eBitmap::NoCompression);

  // "Axis" after frames moves them; before them it is their default; a
  // frame's own "Axis" block wins.
  tRef<eBitmap> axes = Described(
      "{bitmap {Axis 1 2} {Frame \"a.tga\" 10} {Frame \"b.tga\" 20 {Axis 7 8}} {Axis 3 4} {Frame \"c.tga\"}}");
  ASSERT_EQ(axes->GetFrames().size(), 3u);
  EXPECT_EQ(axes->GetFrames()[0].axis, tPoint2<int32_t>(3, 4));
  // Frame b had its own axis 7 8, but the bitmap's Axis 3 4 comes later and moves the frames
  // already read, this one included. The own axis holds in the last check, where no bitmap axis
  // follows.
  EXPECT_EQ(axes->GetFrames()[1].axis, tPoint2<int32_t>(3, 4));
  EXPECT_EQ(axes->GetFrames()[2].axis, tPoint2<int32_t>(3, 4));
  // Durations 10 and 20 plus a frame without one, which counts as 0.
  EXPECT_EQ(axes->GetTotalDuration(), 30);
  EXPECT_EQ(Described("{bitmap {Frame \"b.tga\" {Axis 7 8}}}")->GetFrames()[0].axis, tPoint2<int32_t>(7, 8));
}

// Words are accepted only in their place: Blend is refused inside a frame, Loop cannot stand in
// for a blend mode, and Alpha is no animation word. The expected text is searched for within the
// raised message, which may hold more.
TEST_F(eBitmapTest, DamagedDescriptionsAreRefused) {
  struct eCase {
    const char* text;
    const char* message;
  };
  const std::vector<eCase> cases = {
      {"{picture {Frame \"a.tga\"}}", "File signature mismatch (read 'picture' instead of 'reference')"},
      {"{bitmap {Frame \"a.tga\" {Blend None}}}", "unexpected token"},
      {"{bitmap {Blend Loop}}", "unexpected token"},
      {"{bitmap {Animation Play Alpha}}", "unexpected token"},
      {"hello", "Not SDL file!"},
  };
  for (const eCase& c : cases) {
    const std::string shown = CoreTests::RaisedMessage([&] { (void)Described(c.text); });
    EXPECT_NE(shown.find(c.message), std::string::npos) << c.text << "\n" << shown;
  }
}

TEST_F(eBitmapTest, TheFrameAtAPhaseFollowsTheDurations) {
  // The total is 30, so phase 0.5 falls at 15, inside the second frame, and 0.9 at 27, inside the
  // third. Phase 1.5 lies past the end and gives frame 0 rather than the frame of phase 0.5. A
  // bitmap without frames also answers 0.
  tRef<eBitmap> bitmap = Described("{bitmap {Frame \"a.tga\" 10} {Frame \"b.tga\" 10} {Frame \"c.tga\" 10}}");
  EXPECT_EQ(bitmap->GetFrameAt(0.0f), 0u);
  EXPECT_EQ(bitmap->GetFrameAt(0.5f), 1u);
  EXPECT_EQ(bitmap->GetFrameAt(0.9f), 2u);
  EXPECT_EQ(bitmap->GetFrameAt(1.5f), 0u);
  EXPECT_EQ(Described("{bitmap}")->GetFrameAt(0.5f), 0u);
}

TEST_F(eBitmapTest, FrameDurationsSumWithoutWrappingRound) {
  // Two frames of 2,000,000,000 ms saturate the total, as timers do, so the
  // end of the animation still shows the last frame.
  tRef<eBitmap> bitmap = Described("{bitmap {Frame \"a.tga\" 2000000000} {Frame \"b.tga\" 2000000000}}");
  // The true sum of 4,000,000,000 does not fit, so it stops at 2,147,483,647. Half of that is
  // still below 2,000,000,000 and gives frame 0, while the full total lies beyond it and gives
  // frame 1.
  EXPECT_EQ(bitmap->GetTotalDuration(), INT32_MAX);
  EXPECT_EQ(bitmap->GetFrameAt(0.5f), 0u);
  EXPECT_EQ(bitmap->GetFrameAt(1.0f), 1u);
  // Frames added by the loading service count the same way.
  tRef<eBitmap> added(new eBitmap("/interface/added.ebm", false), kAdoptRef);
  for (int i = 0; i < 2; ++i) {
    Bitmap::eFrame frame;
    // Negative durations check the lower end, where -4,000,000,000 must stop at INT32_MIN instead
    // of turning positive.
    frame.duration = -2000000000;
    added->AddFrame(frame);
  }
  EXPECT_EQ(added->GetTotalDuration(), INT32_MIN);
}

TEST_F(eBitmapTest, AWrittenDescriptionReadsBackTheSame) {
  tRef<eBitmap> bitmap = Described(
      "{bitmap {Axis 2 3} {Filtering 0} {Mipmap 0} {Cursor 1} {Blend Shadow} {Animation Play PingPong AsyncStart}"
      " {Frame \"a.tga\" 10} {Frame \"b.tga\" {Axis 5 6}}}");
  const std::string written = Written(*bitmap);
  // The copy goes under a second name so that it is read from the written text, not from the first
  // description. Writing it once more must give the identical text, which also catches settings
  // that the single checks above leave out.
  tRef<eBitmap> again = Described("{bitmap " + written + "}", "/interface/again.ebm");
  EXPECT_EQ(again->GetFlags(), bitmap->GetFlags());
  EXPECT_EQ(again->GetAxis(), bitmap->GetAxis());
  ASSERT_EQ(again->GetFrames().size(), 2u);
  EXPECT_EQ(again->GetFrames()[1].axis, tPoint2<int32_t>(5, 6));
  EXPECT_EQ(again->GetTotalDuration(), 10);
  EXPECT_EQ(Written(*again), written);
}

TEST_F(eBitmapTest, FramesShareOnePackedTextureUnlessEachHasItsOwn) {
  for (const char* name : {"/interface/a.tga", "/interface/b.tga", "/interface/c.tga"}) Put(name, PlainTga(100, 100));
  tRef<eBitmap> packed = Described("{bitmap {Frame \"a.tga\"} {Frame \"b.tga\"} {Frame \"c.tga\"}}");
  packed->CreateTextures(eBitmap::KindInterface, true);
  ASSERT_NE(packed->GetTexture(), nullptr);
  // Three squares of 100 need two rows of two, 200 by 200, which fit a 256 square but not one of
  // 128.
  EXPECT_EQ(packed->GetTexture()->GetSize(), tPoint2<int>(256, 256));
  EXPECT_TRUE(packed->GetImages().empty());
  std::vector<Rect> rects;
  for (const Bitmap::eFrame& frame : packed->GetFrames()) {
    EXPECT_EQ(frame.rect.right - frame.rect.left, 100);
    rects.push_back(frame.rect);
    // The middle of each rectangle must show the picture's colour, so the rectangle points at
    // where the frame was really copied.
    EXPECT_EQ(Texel(*packed->GetTexture(), frame.rect.left + 50, frame.rect.top + 50), 0xFF302010u);
  }
  EXPECT_NE(rects[0], rects[1]);
  // The kind given to CreateTextures is kept in the flags, shifted into its own bits.
  EXPECT_EQ(packed->GetFlags() & eBitmap::KindMask, uint32_t{eBitmap::KindInterface} << eBitmap::KindShift);

  Put("/interface/d1.dds", MakeDds(32, 16, 1, D3D9::FMT_DXT1));
  Put("/interface/d2.dds", MakeDds(8, 8, 1, D3D9::FMT_DXT5));
  // With TextureAnimation each frame keeps a texture of its own, so there is no common one and
  // each rectangle starts at 0, 0. The two frames differ in size and compression format.
  tRef<eBitmap> animation = Described("{bitmap {TextureAnimation 1} {Frame \"d1.dds\"} {Frame \"d2.dds\"}}");
  animation->CreateTextures(eBitmap::KindMaterial, true);
  EXPECT_EQ(animation->GetTexture(), nullptr);
  ASSERT_EQ(animation->GetFrameTextureCount(), 2u);
  EXPECT_EQ(animation->GetFrames()[0].rect, Rect(0, 0, 32, 16));
  EXPECT_EQ(animation->GetFrames()[1].rect, Rect(0, 0, 8, 8));
  EXPECT_NE(animation->GetFrameTexture(0)->GetFlags() & Render::SURFACE_COMPRESSED, 0u);
}

TEST_F(eBitmapTest, TooBigOrEmptyBitmapsAreRefusedByName) {
  // The picture is a single row, so its width of 2049 alone makes it too big.
  Put("/interface/wide.tga", PlainTga(2049, 1));
  EXPECT_EQ(CoreTests::FatalMessage(
                [&] { Described("{bitmap {Frame \"wide.tga\"}}")->CreateTextures(eBitmap::KindMaterial, true); }),
            "Bitmap '/interface/pic' is too big");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Described("{bitmap}")->CreateTextures(eBitmap::KindMaterial, true); }),
            "No frames in bitmap : \"/interface/pic\"");
}

TEST_F(eBitmapTest, AReloadHandsTheNewPictureToTheSurfaceAlreadyHandedOut) {
  Put("/interface/a.tga", PlainTga(4, 4));
  tRef<eBitmap> bitmap = Described("{bitmap {Frame \"a.tga\"}}");
  bitmap->CreateTextures(eBitmap::KindInterface, true);
  // Callers may hold this plain pointer across a reload, so the surface object has to stay and
  // only its contents may change.
  Render::eSurface* handedOut = bitmap->GetTexture();
  Put("/interface/a.tga", PlainTga(4, 4, "\x01\x02\x03"));
  bitmap->Reload();
  EXPECT_EQ(bitmap->GetTexture(), handedOut);
  EXPECT_EQ(Texel(*handedOut, 1, 1), 0xFF030201u);
}

TEST_F(eBitmapTest, AReferenceSharesAnotherBitmapsFramesAndTexture) {
  Put("/interface/base.tga", PlainTga(8, 8));
  Put("/interface/base.ebm", "{bitmap {Axis 1 1} {Frame \"base.tga\"}}");
  tRef<eBitmap> reference = Described("{reference \"/interface/base\"}", "/interface/other.ebm");
  // The referenced bitmap is there as soon as the description is read, so base.ebm has to be put
  // first. Axis, frames and texture are then answered from it, and creating textures through the
  // reference gives both the same surface.
  ASSERT_NE(reference->GetReferenced(), nullptr);
  EXPECT_EQ(reference->GetAxis(), tPoint2<int32_t>(1, 1));
  reference->CreateTextures(eBitmap::KindMaterial, true);
  EXPECT_EQ(reference->GetTexture(), reference->GetReferenced()->GetTexture());
  EXPECT_EQ(reference->GetFrames().size(), 1u);

  // A ring of references ends in an error, not in loading without end.
  Put("/interface/ring.ebm", "{reference \"/interface/ring\"}");
  // The ring is one description that refers to itself, so each load starts another until the depth
  // limit of 16 raises the error.
  const std::string shown = CoreTests::RaisedMessage([&] { (void)Bitmap::LoadBitmap("/interface/ring"); });
  EXPECT_NE(shown.find("Bitmap references are nested more than 16 deep"), std::string::npos) << shown;
}

}  // namespace
