// The words that change what an entity looks like: bones shown, hidden or
// cut off, views switched and attached, animations played, stopped and
// wound, inverse kinematics switched, the model replaced, texture modifiers
// set and morphed into over time, the meshes' wind, blend-texture and
// local-light options, the entity scaled gradually and parts torn off into
// entities of their own.
//
//   {bone hide "hatch"} {view show "flag"} {ani_play "open" 2 loop callback}
//   {tex_mod "rust"} {tex_morph "burnt" 1 "black" 2} {scale from 0.5 to 1 time 2}
//   {tear "turret" bone "turret" id "torn" {log "turret off"}}
//
// scale, tear and tex_morph go on over later quanta as delayed calls of the
// entity's interaction state; tex_morph keeps its pairs there as the
// action's data ("tex_morph"), which a saved game keeps (a loaded morph
// starts again from its first pair). The skeleton's morph level is the blend: 0 while no morph runs,
// growing from 1 towards 255 while the textures fade into the target.
//
// Every word does nothing when the entity lacks what it names (a bone, a
// view, a skeleton); what the entities report themselves (a missing
// description, a bone cut already) goes to the log. Main (quant) thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/tag.h"
#include "interaction/action.h"

namespace Interaction {

class eAction_Tear : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
  void ExecuteDelayed(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  std::string description;
  eTag bone;
  bool boneFromVolume = false;
  eTag id;
};

class eAction_ProcessView : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag view;
  int32_t operation = 0;  // start 0, stop 1, pause 2, show 3, hide 4
};

class eAction_ProcessBone : public eAction {
 public:
  enum eOperation : int32_t { Show = 0, Hide = 1, Cut = 2 };
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag bone;
  int32_t operation = Show;
};

class eAction_AddView : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  std::string description;
  eTag bone;
  eTag view;
};

class eAction_AniStop : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag animation;
};

class eAction_AniPlay : public eAction {
 public:
  static constexpr uint32_t FlagResume = 2;
  static constexpr uint32_t FlagLoop = 256;
  static constexpr uint32_t FlagFake = 2048;
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag animation;
  float speed = 1.0f;
  uint32_t flags = 1;
  bool callback = false;
};

class eAction_AniWind : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag animation;
  uint32_t flags = 1024;  // "begin" 512, "end" 1024
};

class eIKEnable : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag bone;
  bool on = false;
};

class eAction_SetSkeleton : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  std::string skeleton;  // appended to the entity's description name
  bool synchronise = false;
};

// depend_on_wind, use_blend_tex and use_local_light: a switch handed to
// every poly view's mesh of the model.
class eAction_MeshSwitch : public eAction {
 public:
  void Parse(eSDLReader& reader) override;

  bool on = false;
};

class eAction_DependOnWind : public eAction_MeshSwitch {
 public:
  void Execute(eInfo& info) override;
};

class eAction_UseBlendTex : public eAction_MeshSwitch {
 public:
  void Execute(eInfo& info) override;
};

class eAction_UseLocalLight : public eAction_MeshSwitch {
 public:
  void Execute(eInfo& info) override;
};

class eAction_UpdateShadow : public eAction {
 public:
  void Execute(eInfo& info) override;
};

class eAction_TexMod : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag name;
  bool reset = false;
};

class eAction_TexMorph : public eAction {
 public:
  using ePairs = std::vector<std::pair<eTag, float>>;
  // The running morph of one entity: the pair being blended in (-1 before
  // the first) and the pairs the skeleton knows.
  struct eTexMorph {
    int32_t index = -1;
    ePairs pairs;
  };

  void Execute(eInfo& info) override;
  void ExecuteDelayed(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  ePairs pairs;
};

class eAction_Scale : public eAction {
 public:
  // The entity's scale stays within these, so a target is kept within them
  // too: one outside would never be reached.
  static constexpr float kMinScale = 0.1f;
  static constexpr float kMaxScale = 10.0f;

  void Execute(eInfo& info) override;
  void ExecuteDelayed(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  float from = 0.1f;
  float to = 1.0f;
  float time = 10.0f;  // seconds
};

}  // namespace Interaction
