/*
 * Fills the table of pather profiles from keyword blocks and answers lookups by id and by name.
 * LoadProfiles opens the resource and passes its reader to ReadProfiles, which hands each inner
 * block to ReadProfileBlock. An id is the profile's place in the file, so reordering the file
 * changes the ids. Each load empties the table first, which ends the life of pointers got from
 * GetProfile.
 */
#include "pather/profiles.h"

#include <vector>

#include "core/error.h"
#include "core/tag.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "pather/units.h"
#include "scene/terrain/terrain_types.h"

namespace Pather {

namespace {

constexpr const char* kProfilesSource = "ePP_Types";
// Ids stay below kNoProfile, so the mark for an unknown name can never be a real profile's id.
constexpr size_t kMaxProfiles = kNoProfile;
// Speeds below this make a terrain type impassable.
constexpr float kSlowestSpeed = 0.00001f;

// These numbers tie the words registered below to the cases of ReadProfileBlock; a new word needs
// an entry in all three places.
enum eProfileKeyword : int32_t {
  kProfile = 132,
  kNetwork = 133,
  kLinearPath = 134,
  kHuman = 135,
  kBattleCrusher = 136,
  kPriority = 137,
  kHeight = 138,
  kTerrain = 139,
  kRadius = 140,
};

eSDLKeyword* g_profileKeywords = nullptr;
const eSDLKeyword g_kwProfile(g_profileKeywords, "Profile", kProfile);
const eSDLKeyword g_kwNetwork(g_profileKeywords, "Network", kNetwork);
const eSDLKeyword g_kwLinearPath(g_profileKeywords, "LinearPath", kLinearPath);
const eSDLKeyword g_kwHuman(g_profileKeywords, "Human", kHuman);
const eSDLKeyword g_kwBattleCrusher(g_profileKeywords, "BattleCrusher", kBattleCrusher);
const eSDLKeyword g_kwPriority(g_profileKeywords, "Priority", kPriority);
const eSDLKeyword g_kwHeight(g_profileKeywords, "Height", kHeight);
const eSDLKeyword g_kwTerrain(g_profileKeywords, "Terrain", kTerrain);
const eSDLKeyword g_kwRadius(g_profileKeywords, "Radius", kRadius);

// The table is built at the first call, so it does not depend on the order in which globals are
// initialised.
std::vector<eProfile>& Profiles() {
  static std::vector<eProfile> profiles;
  return profiles;
}

// Terrain entries up to the block's end: a type name, a speed factor and an
// optional flag that keeps the type open to the AI (1 when absent).
void ReadTerrain(eSDLReader& reader, eProfile& profile) {
  while (!reader.Peek(eSDLToken::BlockEnd)) {
    const eTag name(reader.GetString());
    float speed = reader.GetFloat();
    // The flag is recognised by its token type alone: when a name or the block's end follows the
    // speed, nothing is consumed and the type stays open.
    const bool aiOpen = reader.Peek(eSDLToken::Int) ? reader.GetInt() != 0 : true;
    const uint8_t type = Scene::GetTerrainPPId(name);
    if (type >= eProfile::kTerrainTypes) Error::Report(kProfilesSource, __LINE__, "Profile: Invalid terrain ID");
    speed = speed < 0.0f ? 0.0f : (speed > 1.0f ? 1.0f : speed);
    // The cost is the extra time per unit of way: speed 1 gives 0, 0.5 gives 1 and 0.25 gives 3.
    // Negative means closed, so the clamp to 1 matters, as a speed of 2 would otherwise give -0.5.
    // Testing for slow speeds first also avoids dividing by zero.
    profile.terrainCost[type] = speed < kSlowestSpeed ? -1.0f : 1.0f / speed - 1.0f;
    profile.aiOpen[type] = aiOpen ? 1 : 0;
  }
}

void ReadProfileBlock(eSDLReader& reader, eProfile& profile) {
  const int32_t keyword = reader.GetKeywordId();
  switch (keyword) {
    case kNetwork:
      profile.flags |= eProfile::Network;
      break;
    case kLinearPath:
      profile.flags |= eProfile::LinearPath;
      break;
    case kHuman:
      profile.flags |= eProfile::Human;
      break;
    case kBattleCrusher:
      profile.flags |= eProfile::BattleCrusher;
      break;
    case kPriority:
      profile.priority = reader.GetInt();
      break;
    case kHeight:
      // The block must hold one number for each slope class, the steepest last; a negative one
      // closes its class.
      for (float& cost : profile.slopeCost) cost = reader.GetFloat();
      break;
    case kRadius:
      // The file gives metres: 0.5 becomes 10 units.
      profile.radius = Units::MetresToUnits(reader.GetFloat());
      break;
    case kTerrain:
      ReadTerrain(reader, profile);
      break;
    default:
      Error::Report(kProfilesSource, __LINE__, "unexpected token");
  }
}

}  // namespace

void LoadProfiles() {
  ClearProfiles();
  eSDLReader reader(eResourceName("/set/pather.set"), "pathers");
  ReadProfiles(reader);
  reader.Close();
}

void ReadProfiles(eSDLReader& reader) {
  // Cleared here as well for callers that bring their own reader; otherwise new profiles would be
  // appended behind the old ones.
  ClearProfiles();
  std::vector<eProfile>& profiles = Profiles();
  reader.PushKeywordList(g_profileKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetKeywordId() != kProfile) Error::Report(kProfilesSource, __LINE__, "unexpected token");
    if (profiles.size() >= kMaxProfiles) {
      Error::Report(kProfilesSource, __LINE__, "Profile: too many profiles (255 is maximum)");
    }
    // The reference holds only until the next emplace_back, which may move the elements, so a
    // profile is read completely before another is added.
    eProfile& profile = profiles.emplace_back();
    profile.name = reader.GetString();
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      ReadProfileBlock(reader, profile);
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void ClearProfiles() { Profiles().clear(); }

size_t GetProfileCount() { return Profiles().size(); }

const eProfile* GetProfile(uint8_t id) {
  const std::vector<eProfile>& profiles = Profiles();
  // An id past the table, kNoProfile included, gives null, so a result of FindProfile can be
  // passed in unchecked.
  return id < profiles.size() ? &profiles[id] : nullptr;
}

uint8_t FindProfile(std::string_view name) {
  const std::vector<eProfile>& profiles = Profiles();
  for (size_t i = 0; i < profiles.size(); ++i) {
    // The match is exact and case-sensitive, and of two profiles with the same name the earlier
    // one is found.
    if (profiles[i].name == name) return static_cast<uint8_t>(i);
  }
  return kNoProfile;
}

}  // namespace Pather
