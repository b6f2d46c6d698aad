// The parameters of a new map's landscape ("Setup landscape"): the shape of
// the polygon grid (the triangle angle, "90" or "60", and the side of its
// cells), the ground texture and the ground size one tile of it covers, the
// terrain type painted over the whole map and the map size in metres. One
// instance lives for the program's run, so the setup keeps the last values
// between new maps; only the bitmap is taken again from the key tree
// ("editor/ground_texture") whenever the setup opens.
//
// The numbers are read as the property window shows them: each text's
// leading number ("2.5 m" is 2.5), and the map size as two numbers once
// every ',' is a '.' and every other character that is neither a digit nor
// '.' a blank ("200,5x300" is 200.5 by 300).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "dda/server.h"
#include "math/vec2.h"

namespace SceneEditor {

struct eLandCreateInfo : public DDA::eServer {
  static constexpr int32_t kAngleCount = 2;
  static constexpr int32_t kSideCount = 10;
  // Null-ended, as the property window's lists take them.
  static const char* const kAngles[kAngleCount + 1];
  static const char* const kSides[kSideCount + 1];
  static const char* const kTextureSizes[2];
  static const char* const kMapSizes[5];

  const char* GetServerName() const override { return "land create info"; }
  // "polygon/triangle", "polygon/side", "texture/size" (written only when
  // not empty), "texture/bitmap", "terrain" (likewise) and "mapSize".
  void DDA_Handle() override;

  // The triangle angle in degrees (90 or 60).
  float GetAngle() const;
  // The side of a lattice cell in metres.
  float GetSide() const;
  // The ground size of one texture tile in metres.
  float GetTextureSize() const;
  // The map's width and height in metres.
  Vec2 GetMapSize() const;

  int32_t triangle = 0;
  int32_t side = 5;
  std::string textureSize = "15 m";
  std::string bitmap;
  std::string terrain = "ground";
  std::string mapSize = "200x200";
};

// The program's one create info.
eLandCreateInfo& LandCreateInfo();

// The map size text read as two numbers (x, y).
Vec2 ReadMapSize(const std::string& text);

}  // namespace SceneEditor

namespace SceneEditor {

// The setup's checks, in order: a map side below 5 m ("\n - map size"), a
// texture tile of no size ("\n - texture side"), no image for the bitmap
// ("\n - texture bitmap"). Empty when all pass, else "Invalid parameters:"
// and the failed items.
std::string CheckLandCreateInfo(const eLandCreateInfo& info);

}  // namespace SceneEditor
