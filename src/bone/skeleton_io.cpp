// The skeleton's keys in the model format and in scene files: the saved bone
// states, the names of the views that were running, the explicit view volume
// and the texture modifiers; everything else is the bone's.
#include <memory>
#include <vector>

#include "bone/skeleton.h"
#include "core/error.h"
#include "core/service.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace {

// Turns the skeleton's own blocks into saved bone states, names of working views, an explicit
// volume and texture modifier aliases, and writes the first two back out. Read gets one block per
// call: a block that starts with one of these keywords is handled here, any other goes to the
// bone's reader, and the end phase looks over the finished tree. Write pushes the same keyword
// list and opens its blocks with the same ids that Read switches on, so the two must change
// together. The volume and the aliases are only read here, not written.
enum : int32_t {
  kSkeletonBoneSave = 357,
  kSkeletonWorkingViews = 358,
  kSkeletonViewVolume = 359,
  kSkeletonCenter = 360,
  kSkeletonExtent = 361,
  kSkeletonTexMods = 362,
};

eSDLKeyword* g_skeletonKeywords = nullptr;
const eSDLKeyword g_skeletonBoneSave(g_skeletonKeywords, "BoneSave", kSkeletonBoneSave);
const eSDLKeyword g_skeletonWorkingViews(g_skeletonKeywords, "WorkingViews", kSkeletonWorkingViews);
const eSDLKeyword g_skeletonViewVolume(g_skeletonKeywords, "ViewVolume", kSkeletonViewVolume);
const eSDLKeyword g_skeletonCenter(g_skeletonKeywords, "Center", kSkeletonCenter);
const eSDLKeyword g_skeletonExtent(g_skeletonKeywords, "Extent", kSkeletonExtent);
const eSDLKeyword g_skeletonTexMods(g_skeletonKeywords, "TexMods", kSkeletonTexMods);

// Up to three numbers; those not given stay 0.
Vec3 ReadSkeletonVector(eSDLReader& reader) {
  float values[3] = {0.0f, 0.0f, 0.0f};
  // Stops at the first token that is not a number, so "Center 1 2" gives (1, 2, 0) and leaves the
  // closing brace to the caller.
  for (float& value : values) {
    if (!reader.Peek(eSDLToken::Number)) break;
    value = reader.GetFloat();
  }
  return Vec3(values[0], values[1], values[2]);
}

}  // namespace

void eSkeleton::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    eBone::Read(phase, reader);
    bool ground = false;
    auto test = [&ground](eView& view) {
      if (view.HasFlag(eView::FlagGround)) ground = true;
    };
    // Waits for the end phase because the views come from the blocks read before it. The flag is
    // written either way, so an earlier value does not survive.
    ForEachView(*this, test);
    SetSkeletonFlag(GroundViews, ground);
    return;
  }
  if (phase != PhaseBlock) {
    eBone::Read(phase, reader);
    return;
  }
  // Pushed before the peek so that the skeleton's words are known to the reader. Both ways out pop
  // it again, and the bone's block is read only after the pop.
  reader.PushKeywordList(g_skeletonKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    ReadBoneBlock(reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kSkeletonBoneSave: {
      auto state = std::make_unique<eBoneState>();
      state->Read(reader);
      savedStates_.push_back(std::move(state));
      break;
    }
    case kSkeletonWorkingViews:
      workingViews_.Load(reader, false);
      break;
    case kSkeletonViewVolume: {
      Vec3 centre;
      Vec3 extent;
      // Center and Extent may come in either order; a repeated one replaces the earlier value.
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        switch (reader.GetKeywordId()) {
          case kSkeletonCenter:
            centre = ReadSkeletonVector(reader);
            break;
          case kSkeletonExtent:
            extent = ReadSkeletonVector(reader);
            break;
          default:
            ERROR_REPORT("unexpected token");
        }
        reader.ExpectBlockEnd();
      }
      // The extent is a half size: Center 0 0 1 with Extent 2 2 1 gives the corners (-2, -2, 0)
      // and (2, 2, 2).
      SetExplicitVolume(Difference(centre, extent),
                        Vec3(centre.x + extent.x, centre.y + extent.y, centre.z + extent.z));
      break;
    }
    case kSkeletonTexMods:
      ReadAliases(reader);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

void eSkeleton::Write(eSDLWriter& writer, const eSkeleton* reference) {
  eBone* top = GetTopBone();
  // The cast is there only because GetTopBone is not const; the reference's bone is used as const
  // from here on.
  const eBone* definition = reference ? const_cast<eSkeleton*>(reference)->GetTopBone() : nullptr;
  writer.PushKeywordList(g_skeletonKeywords);
  std::vector<eBone*> bones;
  top->CollectIkBones(bones);
  for (eBone* bone : bones) {
    eBoneState state;
    state.SetPath(*bone, top);
    bone->StoreState(state, definition);
    if (bone == top && !state.HasAnimations()) continue;
    writer.OpenBlock(kSkeletonBoneSave);
    state.Write(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  eTags running;
  auto collect = [&running](eView& view) {
    if (view.GetKind() == eView::KindParticle && view.HasFlag(eView::FlagActive)) running.Add(view.GetName());
  };
  ForEachView(*top, collect);
  // With no particle view running the block is left out altogether, rather than written empty.
  if (!running.IsEmpty()) {
    writer.OpenBlock(kSkeletonWorkingViews);
    running.Save(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}
