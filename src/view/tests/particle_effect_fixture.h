// The world an effect list is read in, as doubles: entity descriptions by
// name, each a prototype with one root bone that holds one sprite view and
// the texture-modifier tags of the bone. Applying a tag's modifier moves the
// sprite's frame rectangle to a rectangle of its own, so that each variant
// the manager copies can be told apart.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "render/sprite/sprite.h"
#include "testsupport/core/state_guards.h"
#include "view/particle/particle_manager.h"
#include "view/services.h"
#include "view/sprite_view.h"
#include "view/tests/particle_test_support.h"
#include "view/view.h"

namespace ViewTests {

class eEffectWorld {
 public:
  struct eDescription {
    int entity = 0;
    int bone = 0;
    tRef<eView> view;  // null: the description has no sprite view
    tRef<eSprite> sprite;
    std::vector<eTag> tags;
    int marked = 0;
  };

  // A description whose sprite view shows `sprite` (a blank one when null).
  eDescription& Describe(const std::string& name, tRef<eSprite> sprite = nullptr) {
    auto description = std::make_unique<eDescription>();
    description->sprite = sprite ? sprite : tRef<eSprite>(new eSprite(), kAdoptRef);
    tRef<eSpriteView> view(new eSpriteView(), kAdoptRef);
    view->SetSprite(description->sprite);
    description->view = view;
    eDescription& result = *description;
    descriptions_[name] = std::move(description);
    return result;
  }
  // A description with a bone and no sprite view.
  void DescribeBare(const std::string& name) { Describe(name).view.Reset(); }

  const eDescription* Find(const eEntity* entity) const {
    for (const auto& [name, description] : descriptions_) {
      if (reinterpret_cast<const eEntity*>(&description->entity) == entity) return description.get();
    }
    return nullptr;
  }
  const eDescription* FindBone(const eBone* bone) const {
    for (const auto& [name, description] : descriptions_) {
      if (reinterpret_cast<const eBone*>(&description->bone) == bone) return description.get();
    }
    return nullptr;
  }

  // The manager of an effect list text.
  static tRef<eParticleManager> Manager(const std::string& text) {
    tRef<eParticleManager> manager(new eParticleManager(), kAdoptRef);
    IoTests::eTextReader reader(text);
    manager->Load(*reader);
    return manager;
  }

 private:
  std::map<std::string, std::unique_ptr<eDescription>> descriptions_;

  eBoundService<decltype(View::EntityCalls().getPrototype)> prototype_{
      View::EntityCalls().getPrototype, [this](const std::string& name) -> eEntity* {
        const auto found = descriptions_.find(name);
        return found == descriptions_.end() ? nullptr : reinterpret_cast<eEntity*>(&found->second->entity);
      }};
  eBoundService<decltype(View::EntityCalls().markEffectPrototype)> mark_{
      View::EntityCalls().markEffectPrototype, [this](eEntity* entity) {
        if (const eDescription* description = Find(entity)) ++const_cast<eDescription*>(description)->marked;
      }};
  eBoundService<decltype(View::EntityCalls().getRootBone)> root_{
      View::EntityCalls().getRootBone, [this](eEntity* entity) -> eBone* {
        const eDescription* description = Find(entity);
        return description ? reinterpret_cast<eBone*>(const_cast<int*>(&description->bone)) : nullptr;
      }};
  eBoundService<decltype(View::BoneCalls().getViews)> views_{View::BoneCalls().getViews, [this](const eBone* bone) {
                                                               std::vector<ViewEntry> views;
                                                               const eDescription* description = FindBone(bone);
                                                               if (description && description->view) {
                                                                 views.push_back(ViewEntry{description->view, 0, 1});
                                                               }
                                                               return views;
                                                             }};
  eBoundService<decltype(View::BoneCalls().getTexModTags)> tags_{View::BoneCalls().getTexModTags, [this](eBone* bone) {
                                                                   const eDescription* description = FindBone(bone);
                                                                   return description ? description->tags
                                                                                      : std::vector<eTag>();
                                                                 }};
  eBoundService<decltype(View::BoneCalls().applyTexMod)> apply_{
      View::BoneCalls().applyTexMod, [this](eBone* bone, const eTag& tag) {
        const eDescription* description = FindBone(bone);
        if (!description) return;
        // Each variant shows a rectangle as wide as its tag is long.
        const int width = 1 + static_cast<int>(tag.GetText().size());
        description->sprite->SetFrameRect(Rect(0, 0, width, 1));
      }};
};

}  // namespace ViewTests
