/*
 * Works out which active lights reach an object, and how light falls on a single point or colour.
 * SelectLights filters the active list by distance to the box and, for spot lights, by cone, then
 * writes the survivors' positions into the object's list as ids; LightListChecksum turns those ids
 * into a tag. The ids lose their meaning when the active list is rebuilt or a source leaves it, so
 * selection has to follow the rebuild. IsLitAt walks the registry instead, while LightColourAt
 * adds the active lights to the main light of slot 2.
 */
#include "render/light_selection.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/crc32.h"
#include "platform/d3d9/enumerations.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/primitive.h"
#include "render/video_settings.h"

namespace Render {
namespace {

struct eLightCandidate {
  uint16_t id;
  float distanceSquared;
};

// Reused between calls, so that choosing lights allocates nothing once it
// has grown.
std::vector<eLightCandidate>& Candidates() {
  // Every call shares this one vector, so a selection must finish before another begins.
  static std::vector<eLightCandidate>* candidates = new std::vector<eLightCandidate>();
  return *candidates;
}

// Each axis adds only the part of the point that sticks out of the box, so a point inside gives 0.
// For a box from 0 to 10 on each axis, the point (13, 5, -4) gives 3, 0 and 4, so 25.
float BoxDistanceSquared(const Box3& box, const Vec3& point) {
  auto axis = [](float p, float lo, float hi) {
    if (p < lo) return lo - p;
    if (p > hi) return p - hi;
    return 0.0f;
  };
  const float dx = axis(point.x, box.min.x, box.max.x);
  const float dy = axis(point.y, box.min.y, box.max.y);
  const float dz = axis(point.z, box.min.z, box.max.z);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

int32_t SelectLights(const Box3& box, const Vec3& sphereCentre, float sphereRadius, eLightList& list, int32_t maximum) {
  const int32_t settingsLimit = VideoSettings().lightLimit;
  // A settings limit of 0 wins even over an explicit maximum.
  if (settingsLimit == 0) {
    list.count = 0;
    return 0;
  }
  std::vector<eLightCandidate>& candidates = Candidates();
  candidates.clear();
  // Ids are 16-bit: lights past that many are never listed.
  const int32_t activeCount = std::min<int32_t>(GetActiveLightCount(), 0xFFFF);
  for (int32_t id = 0; id < activeCount; ++id) {
    const eLightSource* source = GetActiveLight(id);
    if (!source) continue;
    const Vec3 position = source->GetPosition();
    const float distanceSquared = BoxDistanceSquared(box, position);
    // Written as a negated comparison so that a NaN distance is rejected too; the sort below needs
    // comparable distances.
    if (!(distanceSquared < source->rangeSquared)) continue;
    if (source->light.type == D3D9::LIGHT_SPOT &&
        !SphereIntersectsCone(sphereCentre, sphereRadius, position, LightVector(source->light.direction),
                              source->light.phi * 0.5f)) {
      continue;
    }
    candidates.push_back({static_cast<uint16_t>(id), distanceSquared});
  }
  const int32_t limit = maximum >= 0 ? maximum : settingsLimit;
  // A limit of 0, possible here only through the maximum argument, cuts nothing. Lights at equal
  // distance come out of the sort in no fixed order.
  if (limit > 0 && candidates.size() > static_cast<size_t>(limit)) {
    std::sort(candidates.begin(), candidates.end(),
              [](const eLightCandidate& a, const eLightCandidate& b) { return a.distanceSquared < b.distanceSquared; });
    candidates.resize(static_cast<size_t>(limit));
  }
  // Entries past count are left over from earlier, longer lists, so readers must stop at count.
  if (list.ids.size() < candidates.size()) list.ids.resize(candidates.size());
  list.count = static_cast<uint16_t>(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) list.ids[i] = candidates[i].id;
  return list.count;
}

// The order of the ids counts: the same lights listed in another order give another tag.
uint32_t LightListChecksum(const eLightList& list) {
  if (list.count == 0) return 0;
  std::vector<uint8_t> bytes;
  bytes.reserve(list.count * 2u);
  for (uint16_t i = 0; i < list.count; ++i) {
    bytes.push_back(static_cast<uint8_t>(list.ids[i] & 0xFF));
    bytes.push_back(static_cast<uint8_t>(list.ids[i] >> 8));
  }
  return Core::Crc32Update(bytes.data(), bytes.size(), 0xFFFFFFFFu);
}

bool SphereIntersectsCone(const Vec3& centre, float radius, const Vec3& apex, const Vec3& axis, float halfAngle) {
  const Vec3 v = Difference(centre, apex);
  const float lengthSquared = v.LengthSquared();
  const float r2 = radius * radius;
  if (lengthSquared <= r2) return true;
  const float a = DotProduct(v, axis);
  const float c = std::cos(halfAngle);
  const float s = std::sin(halfAngle);
  // The centre lies inside the cone when its angle to the axis is no wider than the half-angle;
  // comparing squares avoids a root, and a > 0 excludes the mirrored cone behind the apex.
  if (a > 0.0f && a * a >= c * c * lengthSquared) return true;
  const float b = std::sqrt(std::fabs(lengthSquared - a * a));
  // e is how far the centre lies along the nearest edge of the cone, so lengthSquared - e * e is
  // its squared distance from that edge. With a half-angle of 45 degrees, a = 3 and b = 5, e * e
  // is 32 and lengthSquared 34: radius 1 misses, radius 2 touches.
  const float e = a * c + b * s;
  return e * e - lengthSquared + r2 >= 0.0f && e >= 0.0f;
}

bool IsLitAt(const Vec3& point, float threshold) {
  if (IsDaylight()) return false;
  const int32_t size = GetLightRegistrySize();
  for (int32_t index = 0; index < size; ++index) {
    const eLightSource* source = GetRegisteredLight(index);
    if (!source) continue;
    if (Vec3::DistanceSquared(source->GetPosition(), point) < source->rangeSquared &&
        source->IntensityAt(point) > threshold) {
      return true;
    }
  }
  return false;
}

uint32_t LightColourAt(uint32_t& colour, const Vec3& point, const Vec3& normal, bool groundOnly, bool withPointLights) {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  if (withPointLights) {
    for (int32_t id = GetActiveLightCount() - 1; id >= 0; --id) {
      const eLightSource* source = GetActiveLight(id);
      if (!source || (groundOnly && !source->effectOnGround)) continue;
      const float intensity = source->IntensityAt(point);
      Vec3 toLight;
      // The dot product below needs length 1, or distance would count twice, here and in the
      // intensity.
      toLight.SetLength(Difference(source->GetPosition(), point), 1.0f);
      const float k = std::clamp(DotProduct(toLight, normal), 0.0f, 1.0f);
      sum[0] += intensity * k * source->light.diffuse.r;
      sum[1] += intensity * k * source->light.diffuse.g;
      sum[2] += intensity * k * source->light.diffuse.b;
    }
  }
  const D3D9::eLight& main = GetLightSlot(2);
  const float k = std::clamp(-DotProduct(LightVector(main.direction), normal), 0.0f, 1.0f);
  sum[0] += k * main.diffuse.r;
  sum[1] += k * main.diffuse.g;
  sum[2] += k * main.diffuse.b;
  const float ambient[3] = {main.ambient.r, main.ambient.g, main.ambient.b};
  uint32_t result = colour & 0xFF000000u;
  for (int channel = 0; channel < 3; ++channel) {
    const int shift = 16 - 8 * channel;  // red, green, blue
    const float input = static_cast<float>((colour >> shift) & 0xFF);
    // Both parts are truncated separately. Input 200 with a sum of 0.5 gives 100, ambient 0.29
    // adds 73, and the channel becomes 173. The ambient does not scale with the input, so black
    // comes out as 73.
    const int32_t lit = static_cast<int32_t>(std::clamp(input * sum[channel], 0.0f, 255.0f));
    const int32_t added = static_cast<int32_t>(ambient[channel] * 255.0f);
    const int32_t value = std::clamp(lit + added, 0, 255);
    result |= static_cast<uint32_t>(value) << shift;
  }
  colour = result;
  return result;
}

// Swapping with an empty vector gives the storage back, which clear() would not; the next
// selection simply grows it again.
void ReleaseLightCandidates() { std::vector<eLightCandidate>().swap(Candidates()); }

}  // namespace Render
