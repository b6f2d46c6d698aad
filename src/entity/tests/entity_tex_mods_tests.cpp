/*
 * Runs texture modifiers from a skeleton's calls to the bitmaps its views draw with. The fixture
 * puts small textures and a hand-filled variant cache in memory, builds entities with one poly
 * view per texture, and reads the result back as bitmap names such as "/textures/hull#desert". The
 * cases go through setting, saving, reading back, aliases, carrying modifiers to another model,
 * and the choices offered for a selection. The variant cache, the random generator, the service
 * bindings and the selection's modifiers are shared state, so the cases clear, guard or unbind
 * what they touch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/eventable.h"
#include "core/random.h"
#include "entity/drawing/entity_tex_mods.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "render/tests/image_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

using eEntries = eSkeleton::eTexModEntries;

class eTexModEntity : public eEntity {
 public:
  // Keeps the kind before the base class handles the event, so a test can check both that a change
  // was announced and that a quiet one was not.
  void HandleEvent(eEntityEvent& event) override {
    events.push_back(event.kind);
    eEntity::HandleEvent(event);
  }
  std::vector<int32_t> events;
};

// Textures with variants in memory: the hull in desert and winter, the
// tracks (and their "_x" kind) in desert only; the wheel has none.
class TexMods : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    // The cache is static and would carry entries over from an earlier test, so it is emptied both
    // here and in TearDown.
    TexVariantCache::Clear();
    for (const char* name :
         {"hull", "hull#desert", "hull#winter", "track", "track#desert", "track_x", "track_x#desert", "wheel"}) {
      Put(std::string("/textures/") + name + ".dds", RenderTests::MakeDds(4, 4, 1, 0));
    }
    // These lists, not the "#" files above, say what each texture allows. A variant needs both:
    // its name here and a picture called base, "#", variant.
    Variants("/textures/hull", {"desert", "winter"});
    Variants("/textures/track", {"desert"});
    Variants("/textures/track_x", {"desert"});
  }
  void TearDown() override {
    TexVariantCache::Clear();
    RenderTests::eImageTest::TearDown();
  }

  static void Variants(const std::string& base, std::initializer_list<const char*> names) {
    TexVariantEntry& entry = TexVariantCache::Add(base);
    for (const char* name : names) entry.variants.push_back(TexVariant{eTag(name), 0});
  }

  // An entity whose model has one poly view per texture, its used textures
  // collected.
  static tRef<eTexModEntity> Model(std::initializer_list<const char*> textures) {
    // The order matters: the views are attached first, then the refresh collects from them the
    // textures that have variants.
    tRef<eTexModEntity> entity(new eTexModEntity(), kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    // The warnings end with this name, so the expected texts below contain "tank".
    entity->SetDescName("tank");
    for (const char* texture : textures) {
      tRef<ePolyView> view(new ePolyView(), kAdoptRef);
      view->SetMesh(ViewTests::LoadPolyMesh(ViewTests::TrianglePair().Bytes()));
      view->GetMesh()->subMeshes[0].material = Render::CreateSimpleMaterial(std::string("/textures/") + texture);
      entity->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
    }
    entity->GetSkeleton()->RefreshTexMods(0);
    return entity;
  }

  // The texture each poly view draws with, in order.
  static std::vector<std::string> Drawn(eEntity& entity) {
    // Reads the names from the materials themselves, so a test sees what is really applied and not
    // just what the skeleton has recorded. The cast is not checked: each view must be a poly view
    // with at least one sub-mesh.
    std::vector<std::string> names;
    for (const ViewEntry& entry : entity.GetSkeleton()->GetViews()) {
      const auto* view = dynamic_cast<const ePolyView*>(entry.view.Get());
      names.push_back(view->GetMesh()->subMeshes[0].material->GetBitmap(0)->GetName());
    }
    return names;
  }

  // With a null reference the whole state is written; with a reference, nothing is written when
  // the stored entries are equal.
  static std::string WrittenTexMod(const eSkeleton& skeleton, const eSkeleton* reference) {
    return IoTests::Written([&](eSDLWriter& writer) { skeleton.WriteTexMod(writer, reference); });
  }
};

TEST_F(TexMods, AModifierForTheModelChangesEveryTextureThatAllowsItAndTheEmptyNameRemovesThem) {
  tRef<eTexModEntity> tank = Model({"hull", "track", "wheel"});
  eSkeleton& skeleton = *tank->GetSkeleton();
  ASSERT_EQ(skeleton.GetUsedTextures().size(), 2u) << "the wheel has no variants";

  skeleton.SetTexMod(eTag("desert"), false);
  EXPECT_EQ(Drawn(*tank),
            (std::vector<std::string>{"/textures/hull#desert", "/textures/track#desert", "/textures/wheel"}));
  EXPECT_TRUE(skeleton.IsTexModUniform());
  EXPECT_EQ(skeleton.GetTexMod().GetText(), "desert");
  EXPECT_EQ(tank->events, (std::vector<int32_t>{8})) << "the owner hears of the change";
  EXPECT_EQ(WrittenTexMod(skeleton, nullptr), "\"desert\"");

  // One texture on its own: the model is mixed and saves a block per texture.
  EXPECT_TRUE(skeleton.ApplyTexMod({true, eTag("winter"), TexVariantCache::Find("/textures/hull")}, true));
  EXPECT_EQ(tank->events.size(), 1u) << "quiet";
  EXPECT_FALSE(skeleton.IsTexModUniform());
  const std::string mixed = WrittenTexMod(skeleton, nullptr);
  // Once the model is mixed, the single name "desert" no longer describes it, so the track is
  // written too although only the hull changed.
  EXPECT_EQ(mixed, "{\"/textures/hull\" \"winter\"}{\"/textures/track\" \"desert\"}");

  // The empty name removes the hull's own "winter" as well as the "desert" set for the whole
  // model.
  skeleton.SetTexMod(eTag(), false);
  EXPECT_EQ(Drawn(*tank), (std::vector<std::string>{"/textures/hull", "/textures/track", "/textures/wheel"}));
  EXPECT_TRUE(skeleton.GetAppliedTexMods().empty());
  EXPECT_EQ(WrittenTexMod(skeleton, nullptr), "");

  // What was written reads back into stored entries, applied on refresh.
  tRef<eTexModEntity> copy = Model({"hull", "track", "wheel"});
  // Three blocks go in and two are stored: the unknown texture costs a warning but does not stop
  // the reading.
  IoTests::eTextReader reader(mixed + " {\"/textures/bogus\" \"desert\"}");
  CoreTests::eWarnings warnings;
  copy->GetSkeleton()->ReadTexMod(*reader);
  EXPECT_EQ(warnings.Count("Texmod: texture \"/textures/bogus\" not found in tank"), 1u);
  ASSERT_EQ(copy->GetSkeleton()->GetStoredTexMods().size(), 2u);
  copy->GetSkeleton()->RefreshTexMods(1);
  EXPECT_EQ(Drawn(*copy),
            (std::vector<std::string>{"/textures/hull#winter", "/textures/track#desert", "/textures/wheel"}));
  // Equal to the reference's stored entries: nothing to write.
  EXPECT_EQ(WrittenTexMod(*copy->GetSkeleton(), copy->GetSkeleton()), "");
}

TEST_F(TexMods, AModifierATextureDoesNotAllowIsWarnedAboutAndLeavesItsLook) {
  tRef<eTexModEntity> tank = Model({"track"});
  CoreTests::eWarnings warnings;
  // A false flag with a null entry addresses the whole model, unlike the true flag with a cache
  // entry used for one texture above. "winter" exists for the hull only, so nothing in this model
  // can take it.
  EXPECT_FALSE(tank->GetSkeleton()->ApplyTexMod({false, eTag("winter"), nullptr}, false));
  EXPECT_EQ(warnings.Count("Texmod: invalid \"winter\" for texture \"/textures/track\" tank"), 1u);
  EXPECT_EQ(Drawn(*tank), (std::vector<std::string>{"/textures/track"}));
}

TEST_F(TexMods, AliasesPickOneOfTheirVariantsAtRandom) {
  tRef<eTexModEntity> tank = Model({"hull"});
  eSkeleton& skeleton = *tank->GetSkeleton();
  bool found = false;
  EXPECT_EQ(skeleton.PickTexModVariant(eTag("camo"), found).GetText(), "camo");
  EXPECT_FALSE(found) << "no aliases at all";
  // "Camo" and "camo" are one alias: case is ignored and the two lines add up to the variants
  // desert and winter, in that order.
  IoTests::eTextReader reader(R"({"Camo" "Desert"} {"camo" "winter"} {"snow" "winter"})");
  skeleton.ReadAliases(*reader);
  // With aliases loaded, the empty name counts as found and stays empty, while an unknown name
  // comes back unchanged but not found.
  EXPECT_EQ(skeleton.PickTexModVariant(eTag(), found).GetText(), "");
  EXPECT_TRUE(found);
  EXPECT_EQ(skeleton.PickTexModVariant(eTag("rust"), found).GetText(), "rust");
  EXPECT_FALSE(found);
  EXPECT_EQ(skeleton.PickTexModVariant(eTag("snow"), found).GetText(), "winter");
  EXPECT_TRUE(found);

  const CoreTests::eRandomState saved;
  for (uint32_t seed : {1u, 2u, 3u, 77u}) {
    Core::g_CurrentRandom->SetSeed(seed);
    // A second generator with the same seed foretells the pick: the next number modulo the two
    // variants, so an even draw gives desert and an odd one winter.
    eRandom expected;
    expected.SetSeed(seed);
    const char* wanted = expected.Next() % 2 == 0 ? "desert" : "winter";
    EXPECT_EQ(skeleton.PickTexModVariant(eTag("camo"), found).GetText(), wanted) << seed;
  }
  // An alias and a plain variant both count as modifiers the model has.
  EXPECT_TRUE(skeleton.HasTexMod(eTag("camo")));
  EXPECT_TRUE(skeleton.HasTexMod(eTag("winter")));
  EXPECT_FALSE(skeleton.HasTexMod(eTag("rust")));
}

TEST_F(TexMods, APlainTexturesModifierPassesToTheNewModelsXTexture) {
  tRef<eTexModEntity> old = Model({"track", "hull"});
  tRef<eTexModEntity> next = Model({"track_x", "hull"});
  const TexVariantEntry* track = TexVariantCache::Find("/textures/track");
  const TexVariantEntry* trackX = TexVariantCache::Find("/textures/track_x");
  const TexVariantEntry* hull = TexVariantCache::Find("/textures/hull");
  // The third entry already gives "_x" its desert, yet the carried one is still appended at index
  // 3: the list is not checked for duplicates.
  eEntries entries = {{true, eTag("desert"), const_cast<TexVariantEntry*>(track)},
                      {true, eTag("winter"), const_cast<TexVariantEntry*>(hull)},
                      {true, eTag("desert"), const_cast<TexVariantEntry*>(trackX)}};
  next->GetSkeleton()->CarryTexMods(entries);
  // Only the plain track's entry finds a namesake with "_x"; the "_x" one
  // passes nothing further.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].entry, trackX);
  EXPECT_EQ(entries[3].variant.GetText(), "desert");
  // The new model does not use the plain track, so that entry changes nothing it draws.
  next->GetSkeleton()->ApplyTexMods(entries, true);
  EXPECT_EQ(Drawn(*next), (std::vector<std::string>{"/textures/track_x#desert", "/textures/hull#winter"}));
}

TEST_F(TexMods, TheChoicesAreTheSelectionsModifiersGatheredAgainAfterTheEvents) {
  tRef<eTexModEntity> tank = Model({"track", "hull"});
  // Both services capture these locals by reference, so the test changes the selection just by
  // changing the variables.
  std::vector<eEntity*> selection{tank.Get()};
  eEntity* current = nullptr;
  Entity::EditorCalls().getSelection.Bind([&] { return selection; });
  Entity::GameControlCalls().getCurrentEntity.Bind([&] { return current; });
  Entity::eSelectionMods& mods = Entity::eSelectionMods::Get();
  // The object is shared, so choices gathered earlier must be dropped before the first question.
  mods.RequestRebuild();
  // An empty path asks for all textures together: "desert" is listed once though track and hull
  // both have it, and the empty choice that removes a modifier comes first.
  EXPECT_EQ(mods.GetChoices(""), (std::vector<std::string>{"", "desert", "winter"}));
  EXPECT_EQ(mods.GetChoices("/textures/track"), (std::vector<std::string>{"", "desert"}));
  // A texture without variants gets no choices at all, not even the empty one.
  EXPECT_TRUE(mods.GetChoices("/textures/wheel").empty());

  // Kept until the selection or the mode changes.
  selection.clear();
  EXPECT_EQ(mods.GetChoices("").size(), 3u);
  eEvent changed;
  changed.id = Entity::eSelectionMods::kEventSelectionChanged;
  eEvent::Send(changed);
  EXPECT_TRUE(mods.GetChoices("").empty());

  // Without a selection, game control's current entity counts.
  tRef<eTexModEntity> other = Model({"track"});
  current = other.Get();
  eEvent active;
  active.id = Entity::eSelectionMods::kEventGameControlActive;
  eEvent::Send(active);
  EXPECT_EQ(mods.GetChoices(""), (std::vector<std::string>{"", "desert"}));
  // The bound lambdas refer to locals of this test and must not outlive it; the rebuild request
  // drops what was gathered from its entities.
  Entity::EditorCalls().getSelection.Unbind();
  Entity::GameControlCalls().getCurrentEntity.Unbind();
  mods.RequestRebuild();
}

}  // namespace
