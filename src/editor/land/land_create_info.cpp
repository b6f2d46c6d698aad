/*
 * Holds the choices for a new landscape as list indices and texts, offers them for editing and
 * turns them into numbers. DDA_Handle passes the fields through the property system; the getters
 * parse them afresh at each call, so no parsed number can go stale. CheckLandCreateInfo reports
 * unusable values through those getters, which refuse nothing themselves.
 */
#include "editor/land/land_create_info.h"

#include <cmath>
#include <cstdlib>

#include "core/string_helpers.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "dda/value_list.h"
#include "io/repository.h"
#include "io/resource_name.h"

namespace SceneEditor {

const char* const eLandCreateInfo::kAngles[kAngleCount + 1] = {"90", "60", nullptr};
// The side field is an index into this table, so reordering the entries changes what a kept index
// means; the default 5 is "2.2 m".
const char* const eLandCreateInfo::kSides[kSideCount + 1] = {"1 m",   "1.2m", "1.5m", "1.7m", "2 m",  "2.2 m",
                                                             "2.5 m", "3 m",  "4 m",  "5 m",  nullptr};
const char* const eLandCreateInfo::kTextureSizes[2] = {"15 m", nullptr};
const char* const eLandCreateInfo::kMapSizes[5] = {"200x200", "300x300", "400x400", "500x500", nullptr};

namespace {

void FillPolygonAngles(DDA::eBrowseItems& list, intptr_t, int) {
  for (int32_t i = 0; i < eLandCreateInfo::kAngleCount; ++i) list.Add(eLandCreateInfo::kAngles[i]);
}

struct ePolygonAnglesRegistrar {
  // Runs while statics are constructed. The name must match the one DDA_Handle gives the triangle
  // list.
  ePolygonAnglesRegistrar() { DDA::RegisterListFunction("GetPolygonAngles", &FillPolygonAngles); }
};
const ePolygonAnglesRegistrar s_polygonAngles;

float CreateInfoNumber(const char* text) {
  float value = 0.0f;
  return Core::StringToFloat(value, text);
}

bool CreateInfoPacking() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  // Without a current request this is false, so empty texts are still offered.
  return request && request->Mode() == (DDA::eRequest::Pack & 0xFFFF);
}

DDA::eParamHints CreateInfoListHints(int32_t mode) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo);
  hints.SetListMode(mode);
  return hints;
}

}  // namespace

eLandCreateInfo& LandCreateInfo() {
  static eLandCreateInfo info;
  return info;
}

// A minus sign is blanked, and "1e3" reads as 1 and 3. "200x300" becomes "200 300": the first
// strtof stops at the blank and the second goes on from there. A lone "300" leaves the second
// nothing to read, so y is 0.
Vec2 ReadMapSize(const std::string& text) {
  std::string copy = text;
  for (char& c : copy) {
    if (c == ',') {
      c = '.';
    } else if ((c < '0' || c > '9') && c != '.') {
      c = ' ';
    }
  }
  const char* at = copy.c_str();
  char* end = nullptr;
  const float x = std::strtof(at, &end);
  const float y = end ? std::strtof(end, nullptr) : 0.0f;
  return Vec2(x, y);
}

float eLandCreateInfo::GetAngle() const {
  return CreateInfoNumber(triangle >= 0 && triangle < kAngleCount ? kAngles[triangle] : kAngles[0]);
}

float eLandCreateInfo::GetSide() const {
  // An index outside the table falls back to 2.2 m, the default side.
  return CreateInfoNumber(side >= 0 && side < kSideCount ? kSides[side] : kSides[5]);
}

float eLandCreateInfo::GetTextureSize() const { return CreateInfoNumber(textureSize.c_str()); }

Vec2 eLandCreateInfo::GetMapSize() const { return ReadMapSize(mapSize); }

void eLandCreateInfo::DDA_Handle() {
  const bool packing = CreateInfoPacking();
  if (DDA::BeginGroup("polygon")) {
    DDA::eParamHints angles = CreateInfoListHints(DDA::eParamHints::ListIndex);
    angles.SetListFunction("GetPolygonAngles", 0);
    DDA::Parameter<int32_t>("triangle", &triangle, &angles);
    DDA::eParamHints sides = CreateInfoListHints(DDA::eParamHints::ListIndex);
    sides.SetStringTable(kSides);
    DDA::Parameter<int32_t>("side", &side, &sides);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("texture")) {
    // An empty text is left out only when packing; in other modes the parameter must appear so
    // that it can be filled in.
    if (!packing || !textureSize.empty()) {
      DDA::eParamHints sizes = CreateInfoListHints(DDA::eParamHints::ListText);
      sizes.SetStringTable(kTextureSizes);
      DDA::Parameter<std::string>("size", &textureSize, &sizes);
    }
    DDA::eParamHints browse;
    browse.SetListFunction("texture_browser", 0);
    // Bits 3 to 5 hold the list's source: the 0x38 mask clears them before the new value goes in,
    // and the other bits stay.
    browse.packed = static_cast<uint8_t>((browse.packed & ~0x38) | (DDA::eParamHints::SourceBrowser << 3));
    DDA::Parameter<std::string>("bitmap", &bitmap, &browse);
    DDA::EndGroup();
  }
  if (!packing || !terrain.empty()) {
    DDA::eParamHints terrains = CreateInfoListHints(DDA::eParamHints::ListText);
    terrains.SetListFunction("gih_terrain_pp", 0);
    DDA::Parameter<std::string>("terrain", &terrain, &terrains);
  }
  DDA::eParamHints sizes = CreateInfoListHints(DDA::eParamHints::ListText);
  sizes.SetStringTable(kMapSizes);
  DDA::Parameter<std::string>("mapSize", &mapSize, &sizes);
}

}  // namespace SceneEditor

namespace SceneEditor {

// Each check runs whatever the others found, so the text names all failures at once. A map size of
// "300" has y = 0 and fails the first.
std::string CheckLandCreateInfo(const eLandCreateInfo& info) {
  std::string items;
  const Vec2 size = info.GetMapSize();
  // Also a size that is no number at all, or one past the float range.
  if (!(size.x >= 5.0f) || !(size.y >= 5.0f) || !std::isfinite(size.x) || !std::isfinite(size.y)) {
    items += "\n - map size";
  }
  const float texture = info.GetTextureSize();
  if (!(texture > 0.0f) || !std::isfinite(texture)) items += "\n - texture side";
  // The empty name is tested first, so the repository is not asked for it.
  if (info.bitmap.empty() || !IO::Repository::ImageExists(eResourceName(info.bitmap))) items += "\n - texture bitmap";
  return items.empty() ? std::string() : "Invalid parameters:" + items;
}

}  // namespace SceneEditor
