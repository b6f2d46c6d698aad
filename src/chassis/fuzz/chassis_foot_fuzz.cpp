// libFuzzer target: arbitrary text as the items of a foot chassis block
// (Run, Crawl, Swim and Strafe with their sub-items, and the base's items).
// What was read is copied as a unit's chassis is: the copy must hold the
// same triples and strafe motions, maxima that bound every triple, and every
// mode under every limit and posture must give a finite speed the mode's
// triple allows; a two-point path must take a strafe motion when one is
// forced and otherwise the fitter's.
// Every input must load or end with a fatal error (Error::eError); a crash,
// a hang, a NaN or a sanitizer report is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chassis/chassis_foot.h"
#include "core/console.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "mission/commands/enumerations.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/trajectory.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A speed update that changes less than this keeps the old speed.
constexpr float kKept = 0.00001f;

void CheckSpeeds(Actor::eChassisFoot& foot) {
  for (int32_t type = 0; type <= 3; ++type) {
    foot.ApplyMovementType(type);
    for (int32_t limit = Actor::MovementSlow; limit <= Actor::MovementSpot; ++limit) {
      foot.SetMovementModeLimit(limit);
      for (int32_t mode = Actor::MovementSlow; mode <= Actor::MovementSpot; ++mode) {
        foot.SetMovementMode(mode);
        Check(std::isfinite(foot.GetMovementSpeed()) && std::isfinite(foot.GetCurrentTurnRate()));
        Check(std::fabs(foot.GetMovementSpeed() - foot.GetModeSpeed(foot.GetMovementMode(), type)) <= kKept);
      }
      const float requested = foot.GetMaxSpeed() * 0.5f;
      foot.SetMovementSpeed(requested);
      Check(std::isfinite(foot.GetMovementSpeed()));
      Check(foot.GetMovementSpeed() <= requested + kKept);
      Check(foot.GetMovementSpeed() <= foot.GetModeSpeed(limit, type) + kKept);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("chassis-foot");
  Core::GetQuantControl().SetQuantStep(100);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const tRef<Actor::eChassisFoot> read(new Actor::eChassisFoot(), kAdoptRef);
    {
      IoTests::eTextReader reader(std::string(reinterpret_cast<const char*>(data), size));
      read->Load(*reader);
      reader->Close();
    }
    const tRef<Actor::eChassis> made = read->Instantiate(nullptr);
    auto& copy = static_cast<Actor::eChassisFoot&>(*made);
    Check(copy.GetStrafeMotionCount() == read->GetStrafeMotionCount());
    Check(copy.GetStrafeMotionCount() >= 0 && copy.GetStrafeMotionCount() <= Actor::eChassisFoot::kMaxStrafeMotions);
    for (int32_t index = 0; index < Actor::eChassisFoot::kTripleCount; ++index) {
      const Actor::eSpeedTriple& triple = copy.GetTriple(index);
      Check(triple == read->GetTriple(index));
      Check(triple.speed <= copy.GetMaxSpeed() && triple.turnRate <= copy.GetTurnRate());
    }
    for (int32_t index = 0; index < copy.GetStrafeMotionCount(); ++index) {
      Check(copy.GetStrafeMotion(index) == read->GetStrafeMotion(index));
    }
    CheckSpeeds(copy);
    // A standing unit's two-point path with the last motion forced.
    copy.ApplyMovementType(Actor::eChassisFoot::TypeStand);
    Core::eConsoleVariable* forced = Core::FindVariable("g_strafeDirection");
    Check(forced != nullptr);
    forced->SetInt(Actor::eChassisFoot::kMaxStrafeMotions);
    Pather::ePathBuffer points;
    points.points = {Vec3(100.0f, 30.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)};
    Locomotion::ePath path;
    copy.CreateLocomotionPath(points, path, false);
    forced->SetInt(0);
    Check(!path.IsEmpty());
    const int32_t motion = path[0].GetSegment()->GetMotion();
    Check(copy.GetStrafeMotionCount() == 0 ? motion == 0 : motion == copy.GetStrafeMotionCount());
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  if (Core::eConsoleVariable* forced = Core::FindVariable("g_strafeDirection")) forced->SetInt(0);
  Error::Clear();
  return 0;
}
