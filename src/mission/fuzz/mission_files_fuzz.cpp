// libFuzzer target: arbitrary text read as a scene file with the mission
// logic linked, so the helper block (its collections, trigger conditions,
// statement programs, named functions) and a saved game's mission threads
// are read, run and written. The kind is taken from the name after the first
// '{' ("map", "mission" or "game", any other a map). After reading, the
// scene is initialised, the mission started and a few quanta stepped (the
// triggers tested, the threads run), then the three writers run and the
// scene is destroyed. A command "log" (which records nothing) and a term
// kind "flag" (true while its "value" is set) stand in for the command and
// term layers above. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang, a leak or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "dda/handlers.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/mission_command.h"
#include "mission/terms/term.h"
#include "mission/threads/thread_executer.h"
#include "platform/char_table.h"
#include "platform/counted_ref.h"
#include "scene/files/load_progress.h"
#include "scene/files/scene_file.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "testsupport/core/fuzz_run.h"

namespace {

class eFuzzCommand : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "log"; }
  void DDA_Handle() override { DDA::Parameter<int>("value", &value_); }
  void Process(const Helper::eCommandContext&) override {}

 private:
  int value_ = 0;
};

class eFuzzTerm : public Helper::eTerm {
 public:
  const char* GetClassName() const override { return "flag"; }
  void DDA_Handle() override {
    eTerm::DDA_Handle();
    DDA::SwitchParameter("value", &value_);
  }
  bool Check(const Helper::eCommandContext&) override { return value_; }

 private:
  bool value_ = false;
};

std::unique_ptr<Helper::eTerm> MakeFlag() { return std::make_unique<eFuzzTerm>(); }
const Helper::eTermKindRegistrar g_flagKind("flag", &MakeFlag);

int32_t OriginOf(const std::string& kind) {
  if (kind == "mission") return 2;
  if (kind == "game") return 0;
  return 1;
}

void ReadInto(eScene& scene, std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  const int32_t origin = OriginOf(reader.GetIdent(true));
  Scene::Record().loadOrigin = origin;
  scene.Load(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  Scene::Record().loadOrigin = 0;
}

void Send(int id, intptr_t param) {
  eEvent event;
  event.id = id;
  event.param = param;
  eEvent::Send(event);
}

void WriteAll(eScene& scene) {
  const struct {
    const char* signature;
    void (eScene::*write)(eSDLWriter&);
    uint32_t flags;
  } files[] = {
      {"map", &eScene::WriteMap, 1}, {"mission", &eScene::WriteMission, 15}, {"game", &eScene::WriteGame, 303}};
  for (const auto& file : files) {
    Scene::Record().saveFlags = file.flags;
    IO::eMemoryStream memory;
    eSDLWriter writer(memory);
    Scene::WriteSceneFile(writer, file.signature, scene, file.write);
    writer.Close();
  }
  Scene::Record().saveFlags = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("mission-files");
  for (const auto& [name, content] :
       {std::pair{"entity/service/land/land.def", "{land}"}, std::pair{"set/fxmanager.set", "{fxmanager}"}}) {
    const std::filesystem::path path = folder + "resource/" + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
    return Platform::ToLowerCopy(name ? name : "") == "log" ? new eFuzzCommand : nullptr;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tRef<eScene> scene(new eScene(), kAdoptRef);
  try {
    scene->SetupWorld();
    Scene::SetCurrent(scene.Get());
    ReadInto(*scene, text);
    scene->Init();
    Send(eScene::kEventPlayStarted, 0);
    Send(eScene::kEventPlayStarted, 1);
    eQuantControl& control = Core::GetQuantControl();
    control.SetQuantStep(100);
    for (int i = 0; i < 4; ++i) {
      control.PushState(1);
      control.NextQuant();
      control.PopState();
    }
    WriteAll(*scene);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  try {
    scene->Destroy();
  } catch (const Error::eError&) {
    Error::Clear();
  }
  Helper::Thread::Manager().Clear();
  Scene::SetCurrent(nullptr);
  scene = nullptr;
  Scene::ClearPending();
  Scene::Record() = Scene::eRecord();
  while (Scene::LoadProgress::GetRecord().nesting > 0) Scene::LoadProgress::End();
  return 0;
}
