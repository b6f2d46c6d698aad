// libFuzzer target: arbitrary text as a stored call of the railway's
// functions ("chassis/Gear" with its mode and speed, "chassis/LinkState"
// with its link name and brake), read back from its data form and executed
// on a locomotive, as mission logic replays a stored statement. After the
// call the gear must be -1, 0 or 1 and the speed limit a finite number
// within [0, max speed].
// Every input must load or end with a fatal error (Error::eError); a crash,
// a hang, a NaN or a sanitizer report is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chassis/chassis_rail.h"
#include "chassis/rail_functions.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "dda/dispatcher.h"
#include "dda/function.h"
#include "dda/server.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The locomotive as mission logic reaches it: its properties inside the
// "chassis" group.
class eLocomotiveServer : public DDA::eServer {
 public:
  explicit eLocomotiveServer(Actor::eChassisRailway& chassis) : chassis_(chassis) {}
  void DDA_Handle() override {
    if (!DDA::BeginGroup("chassis")) return;
    chassis_.HandleProperties();
    DDA::EndGroup();
  }

 private:
  Actor::eChassisRailway& chassis_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("chassis-functions");
  Core::GetQuantControl().SetQuantStep(20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const tRef<Actor::eChassisRailway> locomotive(new Actor::eChassisRailway(), kAdoptRef);
    locomotive->SetRailFlag(Actor::eChassisRailway::RailLocomotive, true);
    eLocomotiveServer server(*locomotive);
    DDA::eFunctionHolder holder;
    {
      IoTests::eTextReader reader(std::string(reinterpret_cast<const char*>(data), size));
      DDA::UnpackFunction(*reader, holder);
      reader->Close();
    }
    if (holder) (void)DDA::ExecuteFunction(server, holder.get());
    const int32_t gear = locomotive->GetRailGear();
    Check(gear >= -1 && gear <= 1);
    const float limit = locomotive->GetMovementSpeed();
    Check(std::isfinite(limit) && limit >= 0.0f && limit <= locomotive->GetMaxSpeed());
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
