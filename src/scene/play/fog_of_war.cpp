#include "scene/play/fog_of_war.h"

#include <vector>

#include "core/service.h"
#include "device/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/scene_services.h"
#include "view/services.h"

namespace Scene::FogOfWar {
namespace {

// Never destroyed: a scene torn down while the program exits (a static
// level, a manager left installed) still pops and resets it after the
// statics of this file would have gone.
std::vector<uint8_t>& FogStack() {
  static auto* stack = new std::vector<uint8_t>{1};
  return *stack;
}

}  // namespace

void Reset() {
  std::vector<uint8_t>& stack = FogStack();
  stack.assign(1, 1);
}

void Push(uint8_t value) { FogStack().push_back(value); }

void Pop() {
  std::vector<uint8_t>& stack = FogStack();
  if (stack.size() >= 2) stack.pop_back();
}

void SetBase(uint8_t value) { FogStack().front() = value; }

bool IsOn() { return FogStack().back() != 0; }

// Sounds, the fog-of-war layer and the particles ask the same switch.
const Core::tBinding g_fogForDevices(Device::Services::Scene().fogOfWar, &IsOn);
const Core::tBinding g_fogForRenderer(Render::Services::Scene().isFogOfWarOn, &IsOn);
const Core::tBinding g_fogForViews(View::SceneCalls().isFogOfWarOn, &IsOn);

int Depth() { return static_cast<int>(FogStack().size()); }

void Load(eSDLReader& reader) {
  std::vector<uint8_t>& stack = FogStack();
  stack.assign(1, reader.GetBool() ? 1 : 0);
}

void Save(eSDLWriter& writer) { writer.Stream().WriteInt(FogStack().front()); }

}  // namespace Scene::FogOfWar
