// libFuzzer target: the particle manager's effect list (first byte even) or
// the effect particles of a saved scene (first byte odd) read from
// arbitrary bytes. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang, a sanitizer report or a work context left
// on the thread's stack is a finding. Every description whose name starts
// with "fx/" loads, with one sprite view and one texture variant; an effect
// list read starts one particle of each effect and runs a few quants; saved
// particles read are restored into a manager whose list holds "fx/dust" and
// "fx/mark", saved again and run a few quants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/message_box.h"
#include "render/sprite/sprite.h"
#include "view/particle/particle_manager.h"
#include "view/services.h"
#include "view/sprite_view.h"
#include "view/view.h"

namespace {

int g_fuzzPrototype = 0;
int g_fuzzBone = 0;
eView* g_fuzzView = nullptr;
eSprite* g_fuzzSprite = nullptr;

eBone* FuzzBone() { return reinterpret_cast<eBone*>(&g_fuzzBone); }

void RunQuants(eParticleManager& manager) {
  for (int quant = 0; quant < 4; ++quant) manager.Update();
}

void ReadEffectList(eSDLReader& reader) {
  tRef<eParticleManager> manager(new eParticleManager(), kAdoptRef);
  manager->Load(reader);
  for (const auto& type : manager->GetEffectTypes()) manager->Add(nullptr, type.name, Mat34::Identity, true, true);
  RunQuants(*manager);
}

void ReadSaved(eSDLReader& reader) {
  tRef<eParticleManager> manager(new eParticleManager(), kAdoptRef);
  std::string listText = "{Group {FX \"fx/dust\"}} {Group {FX \"fx/mark\"} {CountLimit 2}}";
  IO::eBufferStream list(listText.data(), static_cast<int32_t>(listText.size()));
  eSDLReader listReader(list);
  manager->Load(listReader);
  manager->ReadParticles(reader);
  manager->RestoreLoaded();
  IO::eMemoryStream memory;
  eSDLWriter writer(memory);
  manager->WriteParticles(writer);
  writer.Close();
  RunQuants(*manager);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  Core::GetQuantControl().SetQuantStep(100);
  g_fuzzSprite = new eSprite();
  auto* view = new eSpriteView();
  view->SetSprite(tRef<eSprite>(g_fuzzSprite));
  g_fuzzView = view;
  View::EntityCalls().getPrototype.Bind([](const std::string& name) -> eEntity* {
    return name.rfind("fx/", 0) == 0 ? reinterpret_cast<eEntity*>(&g_fuzzPrototype) : nullptr;
  });
  View::EntityCalls().getRootBone.Bind([](eEntity*) { return FuzzBone(); });
  View::BoneCalls().getViews.Bind([](const eBone*) {
    return std::vector<ViewEntry>{ViewEntry{tRef<eView>(g_fuzzView), 0, 1}};
  });
  View::BoneCalls().getTexModTags.Bind([](eBone*) { return std::vector<eTag>{eTag("sand")}; });
  View::SceneCalls().findActor.Bind(
      [](int32_t id) { return id > 0 ? reinterpret_cast<eActor*>(&g_fuzzBone) : nullptr; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    if (data[0] % 2 == 0) {
      ReadEffectList(reader);
    } else {
      ReadSaved(reader);
    }
    reader.Close();
  } catch (const Error::eError&) {
    // The fatal errors of the reader and the manager: the clean way for bad
    // input to end.
  }
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
