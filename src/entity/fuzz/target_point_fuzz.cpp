// libFuzzer target: arbitrary bytes read as a player-command stream of
// records, each opened by a byte: an even one a target point (read, written
// and read again: the two writes must be the same bytes), an odd one an
// operation on the places of a holder with four places, with one or two
// 16-bit place indices from the stream (take, free, swap, remove, duty,
// obstacle mode, populate). A target record that is refused ends the
// stream, as its caller would drop the rest. Every input must end normally
// or with a fatal error (Error::eError, a stream read past its end); a
// crash, an exception of another kind (std::out_of_range), a sanitizer
// report, or a target that does not write back to itself is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/target_point.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

namespace {

tRef<eEntity>& Holder() {
  static tRef<eEntity> holder;
  return holder;
}

std::vector<tRef<eEntity>>& Soldiers() {
  static std::vector<tRef<eEntity>> soldiers;
  return soldiers;
}

tRef<eEntity> Parse(std::string text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  tRef<eEntity> entity;
  Entity::Raw::Parse(reader, entity, "holder");
  reader.Close();
  tRef<eResource> copy = entity->Instance(eResource::CopyFlag);
  return tRef<eEntity>(static_cast<eEntity*>(copy.Get()));
}

std::string Written(const Entity::eTargetPoint& target) {
  IO::eMemoryStream memory;
  target.Write(memory);
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void PlaceOperation(Entity::ePlacer& placer, uint8_t operation, IO::eStream& stream) {
  const int16_t index = Entity::ePlacer::ReadIndex(stream);
  auto* soldier = static_cast<eGameEntity*>(Soldiers()[operation % Soldiers().size()].Get());
  switch ((operation >> 1) % 8) {
    case 0:
      (void)placer.TakePlace(soldier, index);
      break;
    case 1:
      (void)placer.FreePlace(index);
      break;
    case 2:
      (void)placer.SwapOccupants(index, Entity::ePlacer::ReadIndex(stream));
      break;
    case 3:
      placer.RemoveOccupant(index);
      break;
    case 4:
      (void)placer.IsDutyPlace(index);
      (void)placer.FindVisor(index);
      (void)placer.IsPlaceNeededByActiveCrew(index);
      break;
    case 5:
      (void)placer.PopulatePlace(index);
      break;
    case 6:
      placer.Release(index);
      break;
    default:
      (void)placer.Link(soldier, index);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("target_point");
  Entity::SceneCalls().findEntity.Bind([](uint16_t id) -> eEntity* {
    if (id == 1) return Holder().Get();
    if (id >= 2 && id < 2 + Soldiers().size()) return Soldiers()[id - 2].Get();
    return nullptr;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Holder() = Parse(
        R"({game_entity {Skeleton {Bone "seat"}} {Volume "hull" {Bone "seat"} {Box 1 1 1}}
            {Placer {Crew 1} {Place "driver" {LinkBone "seat"}} {Place "cargo"} {Place "gone" {LinkBone "none"}}
              {Place "rider" {Flexible} {Attach}}}})");
    Holder()->SetId(1);
    for (uint16_t i = 0; i < 3; ++i) {
      Soldiers().push_back(Parse("{game_entity {Skeleton {Bone \"spine\"}}}"));
      Soldiers().back()->SetId(static_cast<uint16_t>(2 + i));
    }
    auto& holder = static_cast<eGameEntity&>(*Holder());
    holder.GetPlacer().ResolveBones();
    IO::eBufferStream stream(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    while (stream.GetPosition() < stream.GetLength() && !stream.HasFlags(IO::eStream::PastEnd)) {
      uint8_t record = 0;
      stream.Read(&record, 1);
      if (record % 2 == 0) {
        Entity::eTargetPoint target;
        if (!target.Read(stream)) break;
        const std::string first = Written(target);
        Entity::eTargetPoint again;
        IO::eBufferStream copy(const_cast<char*>(first.data()), static_cast<int32_t>(first.size()));
        if (!again.Read(copy) || Written(again) != first) std::abort();
        const Vec3& p = target.GetPoint();
        if (p.x == p.x && p.y == p.y && p.z == p.z && !(again == target)) std::abort();
        (void)target.GetPosition();
      } else {
        PlaceOperation(holder.GetPlacer(), record, stream);
      }
    }
  } catch (const Error::eError&) {
    // A record cut short: the stream's own fatal error.
  }
  Error::Clear();
  Soldiers().clear();
  Holder().Reset();
  return 0;
}
