/*
 * Mounts the test data folder, puts three generated files into the repository and registers each
 * listed description whose file exists, so that tests can parse and write actor blocks. The static
 * helpers keep no state: they use the global registry and repository the constructor filled, so a
 * fixture must be alive while they look up descriptions. The functions taking a file name load its
 * text and pass it to their text variants. The two guards at the end each override one global
 * value and put it back on destruction.
 */
#include "actor/tests/blocks_fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bone/tests/anm_writer.h"
#include "dda/server.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "math/vec3.h"
#include "scene/scene_record.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"
#include "view/tests/ply_writer.h"

namespace ActorTests {

namespace {

const char* const kDescriptions[] = {"tank", "tank_x", "tank_xx", "soldier"};

// Callers append a bare file name, so the trailing slash has to stay.
std::string FolderPath() { return std::string(KESTRAND_TEST_DATA) + "/blocks/"; }

}  // namespace

eBlocksFixtures::eBlocksFixtures() {
  IO::Repository::MountFolder(FolderPath(), "resource/blocks/");
  // The engine's meshes of the tank and its broken sibling: empty models,
  // told apart by their resources.
  IoTests::PutMemoryFile("resource/component_meshes/engine.ply", ViewTests::ePlyWriter().Bytes());
  IoTests::PutMemoryFile("resource/component_meshes/engine_x.ply", ViewTests::ePlyWriter().Bytes());
  // The broken engine's "break": the engine bone sinks over frames 0 to 10.
  BoneTests::eAnmWriter sink;
  sink.Header(11, {"engine"});
  sink.Compact(0, 1).Record(0, 0x1).Position(Vec3(0, 0, 0));
  sink.Compact(10, 1).Record(0, 0x1).Position(Vec3(0, 0, -4));
  IoTests::PutMemoryFile("resource/component_meshes/engine_break.anm", sink.Bytes());
  for (const char* name : kDescriptions) {
    // The stream tests the file on disk, while AddDesc gets the repository name; a listed
    // description without a file is skipped silently.
    if (std::ifstream(FolderPath() + name + ".def")) Entity::Raw::AddDesc(std::string("/blocks/") + name + ".def");
  }
}

eBlocksFixtures::~eBlocksFixtures() {
  // Descriptions go before the files they were registered from. A file added in the constructor
  // needs its own Remove here, or it stays for later tests.
  Entity::Raw::eDescs::Clear(true);
  IO::Repository::Remove(eResourceName("/blocks/"));
  IO::Repository::Remove(eResourceName("/component_meshes/engine.ply"));
  IO::Repository::Remove(eResourceName("/component_meshes/engine_x.ply"));
  IO::Repository::Remove(eResourceName("/component_meshes/engine_break.anm"));
}

const eActor& eBlocksFixtures::Prototype(const std::string& name) {
  const eActor* actor = Actor::FromEntity(Entity::Raw::GetPrototype(name));
  if (!actor) throw std::runtime_error("no actor description " + name);
  return *actor;
}

tRef<eActor> eBlocksFixtures::Read(const std::string& file) {
  eSDLReader reader{eResourceName("/blocks/" + file)};
  tRef<eEntity> entity;
  Entity::Raw::Parse(reader, entity, file);
  reader.Close();
  // The new reference is taken while the local one still holds the entity. Unlike Prototype, this
  // doesn't check that the entity is an actor.
  return tRef<eActor>(Actor::FromEntity(entity.Get()));
}

std::string eBlocksFixtures::FileText(const std::string& file) {
  // Binary mode keeps line endings as stored. A missing file gives an empty string, not an error.
  std::ifstream in(FolderPath() + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string eBlocksFixtures::WriteActor(eActor& actor) {
  const eEntity* prototype = Entity::Raw::GetPrototype(actor.GetDescName());
  return IoTests::Written([&](eSDLWriter& writer) { actor.Write(writer, *prototype); });
}

void eBlocksFixtures::ReadInto(eActor& actor, const std::string& file) { ReadText(actor, FileText(file)); }

void eBlocksFixtures::ReadText(eActor& actor, const std::string& text) {
  IoTests::eTextReader reader(text);
  actor.LoadBlocks(*reader);
}

std::string eBlocksFixtures::WriteBrain(eActor& actor) {
  return IoTests::Written([&](eSDLWriter& writer) { actor.WriteBrainBlock(writer); });
}

void eBlocksFixtures::ReadBrainInto(eActor& actor, const std::string& file) { ReadBrainText(actor, FileText(file)); }

void eBlocksFixtures::ReadBrainText(eActor& actor, const std::string& text) {
  IoTests::eTextReader reader(text);
  actor.ReadBrainBlock(*reader);
}

void eBlocksFixtures::SetProperty(eActor& actor, const std::string& name, int32_t value) {
  IoTests::eTextReader reader("{" + name + " " + std::to_string(value) + "}");
  DDA::Unpack(actor, *reader);
}

// The old value is taken before the body overwrites it, so nested guards unwind correctly: 0, then
// 5, then 7 goes back to 5 and then 0.
eSaveFlags::eSaveFlags(uint32_t flags) : saved_(Scene::Record().saveFlags) { Scene::Record().saveFlags = flags; }

eSaveFlags::~eSaveFlags() { Scene::Record().saveFlags = saved_; }

// Members initialise in declaration order, so variable_ must stay declared before saved_, which
// reads through it.
eDebugAi::eDebugAi() : variable_(Core::FindVariable("dbg_ai")), saved_(variable_->GetInt()) { variable_->SetInt(1); }

eDebugAi::~eDebugAi() { variable_->SetInt(saved_); }

}  // namespace ActorTests
