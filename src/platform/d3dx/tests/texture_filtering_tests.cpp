// Mip chains rebuilt by the box filter the surfaces use (with its mirror
// and dither bits), for plain, compressed, cube and volume textures.
#include "d3dx_fixture.h"

namespace TextureFilteringTests {

namespace {

using namespace D3DXTest;

using eD3DXFilter = eD3DXTest;

constexpr uint32_t kSurfaceMipFilter = 0xF0005;  // box, mirrored in u, v and w, dithered

// Filters a full 4x4 chain and recomputes level 1 by hand, channel by channel. The result must
// match to the last unit even with the mirror and dither bits set.
TEST_F(eD3DXFilter, LevelOneOfAFourByFourTextureIsItsTwoByTwoBoxAverage) {
  tRef<eTexture9> texture;
  ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
  std::vector<uint32_t> pixels;
  // Each channel follows its own formula, so swapped channels or texels show up. At i = 15 they
  // are 240, 45, 150 and 225, so none spills into its neighbour.
  for (uint32_t i = 0; i < 16; ++i) pixels.push_back((i * 16) << 24 | (i * 3) << 16 | (255 - i * 7) << 8 | (i * i));
  tRef<eSurface9> top, one, two;
  ASSERT_EQ(texture->GetSurfaceLevel(0, top), OK);
  Fill(top.Get(), pixels);
  ASSERT_EQ(D3DX::FilterTexture(texture.Get(), nullptr, 0, kSurfaceMipFilter), OK);

  ASSERT_EQ(texture->GetSurfaceLevel(1, one), OK);
  const std::vector<uint32_t> level1 = Words(one.Get());
  ASSERT_EQ(level1.size(), 4u);
  for (uint32_t by = 0; by < 2; ++by) {
    for (uint32_t bx = 0; bx < 2; ++bx) {
      // Index of the block's top left texel in rows of four: block (1, 1) starts at 8 + 2 = 10 and
      // covers texels 10, 11, 14 and 15.
      const uint32_t corner = by * 8 + bx * 2;
      const uint32_t quad[4] = {pixels[corner], pixels[corner + 1], pixels[corner + 4], pixels[corner + 5]};
      uint32_t expected = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (uint32_t p : quad) sum += (p >> shift) & 0xFF;
        // Adding 2 before dividing rounds halves up. Blue of block (1, 1) sums to 100 + 121 + 196
        // + 225 = 642, and 644 / 4 gives 161 where plain division would give 160.
        expected |= ((sum + 2) / 4) << shift;
      }
      EXPECT_EQ(level1[by * 2 + bx], expected) << bx << "," << by;
    }
  }
  ASSERT_EQ(texture->GetSurfaceLevel(2, two), OK);
  EXPECT_EQ(Words(two.Get()).size(), 1u);
}

TEST_F(eD3DXFilter, AFlatCompressedChainStaysThatColourOnEveryLevel) {
  tRef<eTexture9> texture;
  ASSERT_EQ(device_->CreateTexture(8, 8, 0, 0, FMT_DXT5, POOL_MANAGED, texture), OK);
  tRef<eSurface9> top = Plain(8, 8, FMT_A8R8G8B8), level;
  Fill(top.Get(), std::vector<uint32_t>(64, 0x806090B0u));
  ASSERT_EQ(texture->GetSurfaceLevel(0, level), OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(level.Get(), nullptr, nullptr, top.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  ASSERT_EQ(D3DX::FilterTexture(texture.Get(), nullptr, D3DX::DEFAULT, D3DX::DEFAULT), OK);
  // The 8x8 chain goes on to 4x4, 2x2 and 1x1. The last two are smaller than a 4x4 DXT block, so
  // this also covers levels that fill only part of one.
  for (uint32_t i = 1; i < texture->GetLevelCount(); ++i) {
    eSurfaceDesc desc;
    texture->GetLevelDesc(i, desc);
    ASSERT_EQ(texture->GetSurfaceLevel(i, level), OK);
    tRef<eSurface9> back = Plain(desc.width, desc.height, FMT_A8R8G8B8);
    ASSERT_EQ(
        D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, level.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
        OK);
    EXPECT_EQ(Words(back.Get()), std::vector<uint32_t>(desc.width * desc.height, 0x806090B0u)) << i;
  }
}

// A blue value of its own for each face, 0x00 to 0x50, makes a chain built from the wrong face
// visible in the single texel of level 1.
TEST_F(eD3DXFilter, EveryCubeFaceGetsItsOwnChain) {
  tRef<eCubeTexture9> cube;
  ASSERT_EQ(device_->CreateCubeTexture(2, 0, 0, FMT_X8R8G8B8, POOL_MANAGED, cube), OK);
  for (uint32_t face = 0; face < 6; ++face) {
    tRef<eSurface9> surface;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<eCubeFace>(face), 0, surface), OK);
    Fill(surface.Get(), std::vector<uint32_t>(4, 0xFF000000u | face * 0x10));
  }
  ASSERT_EQ(D3DX::FilterTexture(cube.Get(), nullptr, 0, kSurfaceMipFilter), OK);
  for (uint32_t face = 0; face < 6; ++face) {
    tRef<eSurface9> surface;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<eCubeFace>(face), 1, surface), OK);
    EXPECT_EQ(Words(surface.Get())[0], 0xFF000000u | face * 0x10) << face;
  }
}

TEST_F(eD3DXFilter, ImpossibleRequestsAreRefused) {
  tRef<eTexture9> texture;
  ASSERT_EQ(device_->CreateTexture(4, 4, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
  // Two levels are numbered 0 and 1, so 2 is the first source level out of range.
  EXPECT_EQ(D3DX::FilterTexture(texture.Get(), nullptr, 2, D3DX::FILTER_BOX), ERR_INVALIDCALL);
  EXPECT_EQ(D3DX::FilterTexture(texture.Get(), nullptr, 0, D3DX::FILTER_NONE), ERR_INVALIDCALL);
  EXPECT_EQ(D3DX::FilterTexture(nullptr, nullptr, 0, D3DX::FILTER_BOX), ERR_INVALIDCALL);
}

TEST(D3DXPlane, ThePlaneZEqualsZeroMovedUpByTenPassesThroughZEqualsTen) {
  // Planes move by the inverse transpose of the transform: for a move by +10
  // in z, the inverse moves by -10, and its transpose holds it in column 3.
  D3D9::eMatrix inverseTranspose = D3D9::eMatrix::Identity();
  // A plane multiplies the matrix as a row, so d becomes 1 * -10 + 0 * 1 = -10 and the moved plane
  // is (0, 0, 1, -10).
  inverseTranspose.m[2][3] = -10.0f;
  const D3DX::ePlane ground{0.0f, 0.0f, 1.0f, 0.0f};
  D3DX::ePlane moved;
  EXPECT_EQ(D3DX::PlaneTransform(&moved, &ground, &inverseTranspose), &moved);
  EXPECT_FLOAT_EQ(moved.c * 10.0f + moved.d, 0.0f);  // (0, 0, 10) lies on it
  EXPECT_FLOAT_EQ(moved.c, 1.0f);
  EXPECT_FLOAT_EQ(moved.a, 0.0f);

  // Turning a quarter about x takes the ground plane to y = 0 (in place).
  D3D9::eMatrix quarter{};
  quarter.m[0][0] = 1.0f;
  quarter.m[1][2] = 1.0f;
  quarter.m[2][1] = -1.0f;
  quarter.m[3][3] = 1.0f;
  D3DX::ePlane plane = ground;
  // A rotation is its own inverse transpose, so it is passed directly. Source and result are the
  // same object: if b were overwritten with -1 before c was computed, c would come out as -1
  // instead of 0.
  D3DX::PlaneTransform(&plane, &plane, &quarter);
  EXPECT_FLOAT_EQ(plane.b, -1.0f);
  EXPECT_FLOAT_EQ(plane.c, 0.0f);
}

}  // namespace

}  // namespace TextureFilteringTests
