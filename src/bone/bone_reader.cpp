// The model text format. A bone block is a run of brace blocks, each a
// keyword and its content:
//
//   {bone "tank"
//       {Bone "hull" {Position 0 0 10} {View "hull.view"}
//           {Bone revolute "turret" {Orientation 1 0 0 0 1 0 0 0 1}}}
//       {Bone "wheels.bone" {Name "wheels"}}
//   }
//
// A child bone may start with its kind word (prizmatic, revolute,
// planarsocket, socket, wild) and with its name; a name with a '.' is a file
// whose "bone" block becomes the child, the blocks after it overriding what
// the file set. Files are opened through the repository; a file that is
// already being read, or a ninth file inside eight others, is refused, and
// so is a tree more than kMaxBoneNesting bones deep, so no model can make
// the reader recurse without end.
#include <algorithm>
#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/bone_params.h"
#include "bone/parametric_bone.h"
#include "core/error.h"
#include "core/format.h"
#include "core/rgba_color.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"

namespace {

enum : int32_t {
  kBoneChild = 584,
  kBoneView = 585,
  kBoneSpriteView = 586,
  kBoneVolumeView = 587,
  kBoneParticleView = 588,
  kBoneName = 589,
  kBoneMatrix34 = 590,
  kBonePosition = 591,
  kBoneOrientation = 592,
  kBoneVisibility = 593,
  kBoneParameters = 594,
  kBoneTerminator = 595,
  kBoneAnimation = 596,
  kBoneDecalView = 597,
  kBoneState = 598,
  kBoneLodView = 599,
  kBoneOff = 600,
  kBoneControlBone = 601,
  kBoneColor = 602,
};

eSDLKeyword* g_boneKeywords = nullptr;
const eSDLKeyword g_boneChild(g_boneKeywords, "Bone", kBoneChild);
const eSDLKeyword g_boneView(g_boneKeywords, "View", kBoneView);
const eSDLKeyword g_boneSpriteView(g_boneKeywords, "SpriteView", kBoneSpriteView);
const eSDLKeyword g_boneVolumeView(g_boneKeywords, "VolumeView", kBoneVolumeView);
const eSDLKeyword g_boneParticleView(g_boneKeywords, "ParticleView", kBoneParticleView);
const eSDLKeyword g_boneName(g_boneKeywords, "Name", kBoneName);
const eSDLKeyword g_boneMatrix34(g_boneKeywords, "Matrix34", kBoneMatrix34);
const eSDLKeyword g_bonePosition(g_boneKeywords, "Position", kBonePosition);
const eSDLKeyword g_boneOrientation(g_boneKeywords, "Orientation", kBoneOrientation);
const eSDLKeyword g_boneVisibility(g_boneKeywords, "Visibility", kBoneVisibility);
const eSDLKeyword g_boneParameters(g_boneKeywords, "Parameters", kBoneParameters);
const eSDLKeyword g_boneTerminator(g_boneKeywords, "Terminator", kBoneTerminator);
const eSDLKeyword g_boneAnimation(g_boneKeywords, "Animation", kBoneAnimation);
const eSDLKeyword g_boneDecalView(g_boneKeywords, "DecalView", kBoneDecalView);
const eSDLKeyword g_boneState(g_boneKeywords, "State", kBoneState);
const eSDLKeyword g_boneLodView(g_boneKeywords, "LODView", kBoneLodView);
const eSDLKeyword g_boneOff(g_boneKeywords, "OFF", kBoneOff);
const eSDLKeyword g_boneControlBone(g_boneKeywords, "ControlBone", kBoneControlBone);
const eSDLKeyword g_boneColor(g_boneKeywords, "Color", kBoneColor);

// "Bone" files read one inside another on this thread, outermost first.
constexpr size_t kMaxBoneFileNesting = 8;
// Bones read one inside another, files included.
constexpr int kMaxBoneNesting = 256;

thread_local std::vector<std::string> t_boneFiles;
thread_local int t_boneDepth = 0;

struct eBoneFileScope {
  explicit eBoneFileScope(const std::string& name) { t_boneFiles.push_back(name); }
  ~eBoneFileScope() { t_boneFiles.pop_back(); }
  eBoneFileScope(const eBoneFileScope&) = delete;
  eBoneFileScope& operator=(const eBoneFileScope&) = delete;
};

struct eBoneDepthScope {
  eBoneDepthScope() { ++t_boneDepth; }
  ~eBoneDepthScope() { --t_boneDepth; }
  eBoneDepthScope(const eBoneDepthScope&) = delete;
  eBoneDepthScope& operator=(const eBoneDepthScope&) = delete;
};

bool IsViewKeyword(int32_t id) {
  return id == kBoneView || id == kBoneSpriteView || id == kBoneVolumeView || id == kBoneParticleView ||
         id == kBoneDecalView;
}

// A new bone of the kind word.
tRef<eBone> MakeBoneOfKind(const std::string& kind) {
  if (kind == "prizmatic") return tRef<eBone>(new ePrizmaticBone(), kAdoptRef);
  if (kind == "revolute") return tRef<eBone>(new eRevoluteBone(), kAdoptRef);
  if (kind == "planarsocket") return tRef<eBone>(new ePlanarSocketBone(), kAdoptRef);
  if (kind == "socket") return tRef<eBone>(new eSocketBone(), kAdoptRef);
  if (kind == "wild") return tRef<eBone>(new eBone(), kAdoptRef);
  ERROR_REPORT("unexpected token");
}

// The child block after "Bone": kind, name or file, then the blocks.
tRef<eBone> ReadChildBone(eSDLReader& reader) {
  if (t_boneDepth >= kMaxBoneNesting) ERROR_REPORT("Bones are nested too deep");
  const eBoneDepthScope depth;
  tRef<eBone> bone;
  if (reader.Peek(eSDLToken::Ident)) {
    bone = MakeBoneOfKind(reader.GetIdent(true));
  } else {
    bone = tRef<eBone>(new eBone(), kAdoptRef);
  }
  std::string name;
  if (reader.Peek(eSDLToken::String)) {
    name = reader.GetString();
    if (name.find('.') != std::string::npos) {
      const eResourceName file(name);
      const std::string& key = file.str();
      if (std::find(t_boneFiles.begin(), t_boneFiles.end(), key) != t_boneFiles.end()) {
        ERROR_RAISE(eFormat("Bone file includes itself - %1%") << key);
      }
      if (t_boneFiles.size() >= kMaxBoneFileNesting) ERROR_RAISE(eFormat("Bone file nesting too deep - %1%") << key);
      const eBoneFileScope scope(key);
      eSDLReader fileReader(file, "bone");
      bone = ReadChildBone(fileReader);
      bone->Load(reader);  // the blocks after the file name override it
      fileReader.Close();
      return bone;
    }
  }
  bone->SetTag(eTag(name));
  bone->Load(reader);
  return bone;
}

}  // namespace

const eSDLKeyword* eBone::GetKeywords() { return g_boneKeywords; }

void eBone::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  ReadBoneBlock(reader);
}

void eBone::ReadBoneBlock(eSDLReader& reader) {
  reader.PushKeywordList(g_boneKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(PhaseBlock, reader);
    return;
  }
  const int32_t id = reader.GetKeywordId();
  switch (id) {
    case kBoneChild: {
      const tRef<eBone> child = ReadChildBone(reader);
      child->AttachTo(this);
      break;
    }
    case kBoneView:
    case kBoneSpriteView:
    case kBoneVolumeView:
    case kBoneParticleView:
    case kBoneDecalView: {
      const tRef<eView> view = eView::Create(reader);
      AttachView(view.Get(), 0, true);
      break;
    }
    case kBoneName:
      name_.InitFromString(reader.GetString());
      break;
    case kBoneMatrix34: {
      Mat34 local = Mat34::Identity;
      ReadTransform(reader, local);
      SetLocalMatrix(local);
      break;
    }
    case kBonePosition: {
      Mat34 local = local_;
      local.T.x = reader.GetFloat();
      local.T.y = reader.GetFloat();
      local.T.z = reader.GetFloat();
      SetLocalMatrix(local);
      break;
    }
    case kBoneOrientation: {
      Mat34 local = local_;
      ReadMatrix(reader, local);
      SetLocalMatrix(local);
      break;
    }
    case kBoneVisibility:
      SetFlag(FlagVisible, reader.GetBool());
      break;
    case kBoneParameters:
      if (!params_) params_ = tRef<Bone::eParams>(new Bone::eParams(), kAdoptRef);
      params_->Parse(reader.GetString());
      UpdateViewPlacements();
      break;
    case kBoneTerminator:
      flags_ |= FlagTerminator;
      break;
    case kBoneAnimation:
      if (!animations_) animations_ = std::make_unique<Bone::eAnimationSystem>(this);
      animations_->Load(reader);
      break;
    case kBoneLodView: {
      size_t level = 0;
      bool off = false;
      size_t last = views_.size();  // none yet
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        const int32_t inner = reader.GetKeywordId();
        if (IsViewKeyword(inner)) {
          const tRef<eView> view = eView::Create(reader);
          AttachView(view.Get(), static_cast<uint8_t>(std::min<size_t>(level, 255)), false);
          ++level;
          last = views_.size() - 1;
        } else if (inner == kBoneOff) {
          off = true;
        } else if (inner == kBoneControlBone) {
          reader.SkipBlock(true);
        } else {
          ERROR_REPORT("unexpected token");
        }
        reader.ExpectBlockEnd();
      }
      if (last < views_.size()) views_[last].andCoarser = off ? 0 : 1;
      if (level >= 2) {
        // Meshes that take turns by level stay out of the mesh groups: every
        // level-0 poly view of the bone, those attached outside the block
        // too.
        for (ViewEntry& entry : views_) {
          if (entry.view && entry.lodLevel == 0 && entry.view->GetKind() == eView::KindPoly) {
            entry.view->SetFlag(eView::FlagNoGroupMesh, true);
          }
        }
      }
      break;
    }
    case kBoneColor:
      flags_ |= FlagColorGiven;
      if (!reader.Peek(eSDLToken::BlockEnd)) {
        eRGBAColor colour;
        reader.ReadColor(colour);
        colour_ = colour.GetValue();
      }
      break;
    case kBoneState:
    case kBoneOff:
    case kBoneControlBone:
    default:
      break;  // empty blocks here: the block end that follows checks it
  }
  reader.PopKeywordList();
}
