// The grass extender ("grass"): the map's grass on the map's terrain entity.
// It holds the scene's grass manager (services.h), which keeps the grass
// cells, draws them and rebuilds them; the description names the file it is
// read from, and nothing else is written:
//
//   {Extender "grass" {Grass "map/grass.grs"}}
//
// Every copy shares the description's grass. The land editor's grass tool
// paints through SetGrass and saves with Save; the grass is drawn with its
// entity and rebuilt when the editor's environment settings change (engine
// event 1061) while the scene runs.
#pragma once

#include "core/eventable.h"
#include "entity/extenders/extender.h"

class eEntity;
class eResourceName;

namespace Scene::Grass {
class eManager;
class eSource;
}  // namespace Scene::Grass

namespace Entity {

class eLandGrassExtender : public eExtender, public eEventable {
 public:
  // The kind as the registry makes it (grouped).
  eLandGrassExtender();
  // Lets the grass go.
  ~eLandGrassExtender() override;

  const char* GetServerName() const override { return "grass"; }
  void HandleEvent(const eExtenderEvent& event) override;
  void HandleEvent(eEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The grass extender of a game entity; null for null or another entity.
  static eLandGrassExtender* Find(eEntity* entity);
  // The grass tool's paint: an empty manager made when there is none, then
  // its grass replaced from the source.
  void SetGrass(const Scene::Grass::eSource* source);
  // A manager whose area is not empty.
  bool HasGrass() const;
  // Writes the grass to the named file; grass that is empty deletes the
  // file instead. A name that leaves the game tree, or a file that cannot
  // be written, warns "Grass not saved - <name>" and leaves the old file.
  // Whether the file now says what the grass holds.
  bool Save(const eResourceName& name);

  Scene::Grass::eManager* GetGrass() const { return grass_; }

 private:
  struct eBare {};
  // The blank copy: mask 0, no grass.
  explicit eLandGrassExtender(eBare) {}
  // The manager becomes the extender's (its reference is taken over), and
  // it is drawn from now on.
  void Adopt(Scene::Grass::eManager* grass);
  void ReleaseGrass();

  Scene::Grass::eManager* grass_ = nullptr;
};

}  // namespace Entity
