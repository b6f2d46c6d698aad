// The view kinds not built yet: sprite, light and decal views. Each
// word makes a view of its kind that reads the shared keywords, skips every
// block of its own, and draws nothing; each says so once in the log
// (Core::NoteStandIn). A kind that is built registers its word beside its
// class, which replaces the stand-in here.
#include "core/service.h"
#include "io/sdl_reader.h"
#include "view/view.h"

namespace {

class eStandInView : public eView {
 public:
  eStandInView(int kind, const char* note) : kind_(kind), note_(note) { Core::NoteStandIn(note); }

  void Read(int32_t phase, eSDLReader& reader) override {
    if (phase == PhaseBlock && !IsSharedKeywordNext(reader)) {
      reader.SkipBlock(true);
      return;
    }
    eView::Read(phase, reader);
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eStandInView(kind_, note_), kAdoptRef); }
  int GetKind() const override { return kind_; }

 private:
  int kind_;
  const char* note_;
};

tRef<eView> MakeStandInView(int kind, const char* note) { return tRef<eView>(new eStandInView(kind, note), kAdoptRef); }

const eViewKindRegistrar g_standInSpriteView(
    {"spriteview",
     [] { return MakeStandInView(eView::KindSprite, "Views: sprite views are not built yet: they draw nothing"); },
     true});
const eViewKindRegistrar g_standInLightView(
    {"lightview",
     [] { return MakeStandInView(eView::KindLight, "Views: light views are not built yet: they light nothing"); },
     true});
const eViewKindRegistrar g_standInDecalView(
    {"decalview",
     [] { return MakeStandInView(eView::KindSprite, "Views: decal views are not built yet: they draw nothing"); },
     true});

}  // namespace
