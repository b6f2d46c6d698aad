/*
 * Turns state machine descriptions, from mounted files or from plain text, into prototype actors,
 * spawns working copies of them and records what their machines report. The handler is registered
 * under the name "test" during static initialization, so a description that names it gets a
 * recording handler. A test then reads a prototype, spawns it, drives its machine and compares the
 * log it fetches through Recorder.
 */
#include "actor/tests/fsm_test_support.h"

#include <string>

#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "testsupport/io/text_data.h"

namespace ActorTests {

namespace {

const Actor::Fsm::eHandlerRegistration g_recordingHandler("test", &Actor::Fsm::CreateHandler<eRecordingHandler>);

tRef<eActor> AsActor(const tRef<eEntity>& entity) { return tRef<eActor>(Actor::FromEntity(entity.Get())); }

}  // namespace

// A negative part means the whole state. Part 0 with "a" entered logs "+0:a". The line is logged
// before the lock and the hook, so a hook that moves the machine on logs after it.
bool eRecordingHandler::HandleState(int32_t part, const eTag& name, bool entering) {
  std::string line = entering ? "+" : "-";
  if (part >= 0) line += std::to_string(part) + ":";
  line += name.GetText();
  const Actor::eFsm* fsm = GetFsm();
  if (part < 0 && entering && fsm && fsm->IsEnteredBySwitch()) line += "*";
  log.push_back(line);
  if (part < 0 && entering && fsm) {
    const auto lock = lockOnEntry.find(name.GetText());
    if (lock != lockOnEntry.end()) GetFsm()->AddLock(eTag(lock->second));
  }
  if (onState) onState(part, name, entering);
  return true;
}

void eRecordingHandler::HandleEvent(const eEntityEvent& event) {
  log.push_back("event " + std::to_string(event.kind) + " " + std::to_string(event.first));
  if (onEvent) onEvent(event);
}

eRecordingHandler& Recorder(const Actor::eFsm& fsm) { return *static_cast<eRecordingHandler*>(fsm.GetHandler()); }

eFsmFixtures::eFsmFixtures() {
  IO::Repository::MountFolder(std::string(KESTRAND_TEST_DATA) + "/fsm/", "resource/fsm/");
}

eFsmFixtures::~eFsmFixtures() { IO::Repository::Remove(eResourceName("/fsm/")); }

// Resolves the name through the mount, so an eFsmFixtures must be alive during the call.
tRef<eActor> eFsmFixtures::Read(const std::string& file) {
  eSDLReader reader{eResourceName("/fsm/" + file)};
  tRef<eEntity> entity;
  Entity::Raw::Parse(reader, entity, file);
  reader.Close();
  return AsActor(entity);
}

tRef<eActor> ReadDescription(const std::string& text) {
  IoTests::eTextReader reader(text);
  tRef<eEntity> entity;
  Entity::Raw::Parse(*reader, entity, "fsm_text");
  return AsActor(entity);
}

tRef<eActor> Spawn(const eActor& prototype) {
  tRef<eResource> copy = const_cast<eActor&>(prototype).Instance(eResource::CopyFlag);
  tRef<eActor> actor(static_cast<eActor*>(copy.Get()));
  // The copy inherits the prototype flag; it is cleared before Refresh, which then attaches the
  // machine as for an ordinary actor.
  actor->SetState(eEntity::StatePrototype, false);
  actor->Refresh();
  return actor;
}

}  // namespace ActorTests
