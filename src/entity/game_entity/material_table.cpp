#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "entity/game_entity/game_entity_material.h"
#include "geometry/physics_calls.h"
#include "io/sdl_reader.h"
#include "startup/services.h"

namespace {

// The table's references; a record someone else still holds outlives it.
std::vector<std::shared_ptr<eGameEntityMaterial>>& MaterialTable() {
  static auto* table = new std::vector<std::shared_ptr<eGameEntityMaterial>>;
  return *table;
}

}  // namespace

namespace Entity {

void LoadMaterials() {
  ClearMaterials();
  eSDLReader reader(eResourceName("/set/material.set"), "materials");
  ReadMaterials(reader);
  reader.Close();
}

void ClearMaterials() { MaterialTable().clear(); }

void ReadMaterials(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    auto record = std::make_shared<eGameEntityMaterial>();
    // The record is in the table before its body is read, as the file
    // order says, and is dropped with the table when the body is bad.
    MaterialTable().push_back(record);
    const eSDLToken& token = reader.Next();
    if (token.kind == eSDLToken::Ident || token.kind == eSDLToken::String || token.kind == eSDLToken::Keyword) {
      record->name = eTag(std::string(token.text));
    } else {
      reader.PutBack();
    }
    record->Read(reader);
    reader.ExpectBlockEnd();
  }
}

eGameEntityMaterial* FindMaterial(const eTag& name) { return FindMaterialRef(name).get(); }

std::shared_ptr<eGameEntityMaterial> FindMaterialRef(const eTag& name) {
  for (const auto& record : MaterialTable()) {
    if (record->name == name) return record;
  }
  return nullptr;
}

eGameEntityMaterial* GetDefaultMaterial() { return GetDefaultMaterialRef().get(); }

std::shared_ptr<eGameEntityMaterial> GetDefaultMaterialRef() {
  // Never freed: descriptions may hold it up to the program's end.
  static auto* material = new std::shared_ptr<eGameEntityMaterial>(std::make_shared<eGameEntityMaterial>());
  return *material;
}

bool IsMaterialListed(const eGameEntityMaterial* material) {
  for (const auto& record : MaterialTable()) {
    if (record.get() == material) return true;
  }
  return false;
}

size_t MaterialCount() { return MaterialTable().size(); }

}  // namespace Entity

namespace {

const Core::tBinding g_physicsFindMaterial(Physics::EntityCalls().findMaterial, [](const eTag& name) {
  return static_cast<const Physics::eMaterialRecord*>(Entity::FindMaterial(name));
});
const Core::tBinding g_physicsDefaultMaterial(Physics::EntityCalls().getDefaultMaterial, [] {
  return static_cast<const Physics::eMaterialRecord*>(Entity::GetDefaultMaterial());
});
const Core::tBinding g_startupLoadMaterials(Startup::Entities().loadMaterials, &Entity::LoadMaterials);
const Core::tBinding g_startupClearMaterials(Startup::Entities().clearMaterials, &Entity::ClearMaterials);

}  // namespace
