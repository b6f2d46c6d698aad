// "folder.set": a folder's channel settings.
#include "core/error.h"
#include "device/services.h"
#include "device/sound/sound_folder.h"
#include "device/sound/sound_manager.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"

namespace Device::Sound {

// Constant-initialised, so it is already null when the constructors of the keyword objects below
// run; each of them is handed this list.
eSDLKeyword* eChannel::s_keywords = nullptr;

namespace {

const eSDLKeyword g_channelTag(eChannel::s_keywords, "Tag", eChannel::kTag);
const eSDLKeyword g_channelDistance(eChannel::s_keywords, "Distance", eChannel::kDistance);
const eSDLKeyword g_channelSignal(eChannel::s_keywords, "Signal", eChannel::kSignal);
const eSDLKeyword g_channelVolume(eChannel::s_keywords, "Volume", eChannel::kVolume);
const eSDLKeyword g_channelSignalPeriod(eChannel::s_keywords, "SignalPeriod", eChannel::kSignalPeriod);
const eSDLKeyword g_channelMinDistance(eChannel::s_keywords, "MinDistance", eChannel::kMinDistance);
const eSDLKeyword g_channelMaxDistance(eChannel::s_keywords, "MaxDistance", eChannel::kMaxDistance);
const eSDLKeyword g_channelLoudness(eChannel::s_keywords, "Loudness", eChannel::kLoudness);

// sound.set radii and distances are in units of 20 world units.
constexpr float kSignalRadiusUnit = 20.0f;

}  // namespace

// Load has copied the parent's channel in before this runs, but both distances are reset here, so
// a "folder.set" holding nothing but a Tag block still loses its parent's distances. Blocks apply
// in file order and the last one wins: Distance 5 40 followed by MaxDistance 60 leaves 5 and 60.
void eChannel::Read(eSDLReader& reader) {
  reader.PushKeywordList(s_keywords);
  // The true flag falls back to the manager's default class, so null means that neither exists.
  const eLoudness* base = Manager().FindLoudness("default", true);
  if (!base) ERROR_REPORT("No 'default' loudness in sound.set");
  minDistance = base->minDistance;
  maxDistance = base->maxDistance;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kTag:
        // An unknown group name is no error: GetGroup answers kGroupOther.
        group = GetGroup(reader.GetIdent(true));
        break;
      case kDistance:
        minDistance = reader.GetFloat();
        maxDistance = reader.GetFloat();
        break;
      case kSignal: {
        std::string kind = reader.GetIdent();
        if (!Services::Scene().isSignalKind(kind)) ERROR_REPORT("Unknown signal");
        signal.kind = std::move(kind);
        // A radius of 3 in the file becomes 3 * 20 = 60 world units.
        signal.radius = reader.GetFloat() * kSignalRadiusUnit;
        break;
      }
      case kSignalPeriod:
        signalPeriod = reader.GetFloat();
        break;
      case kMinDistance:
        minDistance = reader.GetFloat();
        break;
      case kMaxDistance:
        maxDistance = reader.GetFloat();
        break;
      case kLoudness: {
        // An unknown class name gets the default class. A named class also sets the priority,
        // which the starting values above leave alone, so naming "default" here differs from
        // having no Loudness block.
        const eLoudness* loudness = Manager().FindLoudness(reader.GetString(), true);
        minDistance = loudness->minDistance;
        maxDistance = loudness->maxDistance;
        priority = loudness->priority;
        break;
      }
      default:
        // "Volume" too: what it would set was never settled, so a file that
        // uses it stops here rather than play at a volume nobody chose.
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  // Pairs with the push at the top, so the reader gets its earlier keyword list back.
  reader.PopKeywordList();
}

}  // namespace Device::Sound
