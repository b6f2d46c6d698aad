// The entity's reflected properties: what the editors' property windows show
// and change. Setting one places, turns, scales or re-groups the entity as
// the change asks.
#include <algorithm>
#include <cmath>
#include <string>

#include "bone/skeleton.h"
#include "core/console.h"
#include "dda/handlers.h"
#include "entity/drawing/entity_tex_mods.h"
#include "entity/entity.h"
#include "math/math_constants.h"
#include "math/rotation_scale.h"

namespace {

// The combo edits an index into this table, and that index is used directly as the constraint
// mode, so the order must follow the mode values. The null ends the list.
const char* const kConstrainNames[] = {"none", "ground", "zero", "water", "surface", nullptr};
const char* const kFogableNames[] = {"auto", "always", "never", nullptr};

DDA::eParamHints ListHints(const char* const* names) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListMode(DDA::eParamHints::ListIndex)
      .SetStringTable(names)
      .SetFlag(DDA::eParamHints::FlagBound, true)
      .SetFlag(DDA::eParamHints::FlagFreeText, false);
  return hints;
}

// Shown, never written.
const DDA::eParamHints& ReadOnlyHints() {
  static const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, false);
  return hints;
}

bool IgnoresNoGroupMeshSetting() {
  // The lookup happens once, on the first call; if the variable does not exist by then, the null
  // is kept and the answer stays false.
  static Core::eConsoleVariable* variable = Core::FindVariable("r_ignoreNoGroupMesh");
  return variable && variable->GetBool();
}

// Multiplying turns radians into degrees for display, dividing turns them back: a quarter turn
// shows as 90.
constexpr float kPropertyDegrees = 180.0f / MATH_PI;

}  // namespace

// Each value is offered to DDA, and a true result means it was changed, whereupon the matching
// setter or notification runs. Most values go through a local copy, so that the change can be
// clamped or compared before it reaches the entity.
void eEntity::DDA_Handle() {
  std::string name = descName_;
  DDA::Parameter<std::string>("name", &name, &ReadOnlyHints());
  int slot = id_;
  DDA::Parameter<int>("slot_id", &slot, &ReadOnlyHints());

  int constraint = GetConstraint();
  static const DDA::eParamHints constrainHints = ListHints(kConstrainNames);
  if (DDA::Parameter<int>("constrain", &constraint, &constrainHints)) {
    SetConstraint(std::clamp(constraint, 0, static_cast<int>(ConstrainSurface)));
    // With no position or direction given, the entity is constrained anew where it stands;
    // switching to "zero", for instance, drops its height to 0.
    MoveTo(nullptr, nullptr);
  }

  if (DDA::BeginGroup("position")) {
    bool moved = DDA::Parameter<float>("x", &world_.T.x);
    // The |= keeps all three fields declared; a short-circuiting || would skip y and z once x had
    // changed. The fields edit the matrix directly, so only the notification is left to do.
    moved |= static_cast<bool>(DDA::Parameter<float>("y", &world_.T.y));
    moved |= static_cast<bool>(DDA::Parameter<float>("z", &world_.T.z));
    DDA::EndGroup();
    if (moved) OnTransformChanged(ChangedPosition, 0);
  }

  if (DDA::BeginGroup("xform")) {
    RotationScale split;
    const bool uniform = Mat3::GetRotationScale(world_, split);
    float zl = split.angle1 * kPropertyDegrees;
    float y = split.angle2 * kPropertyDegrees;
    float zw = split.angle3 * kPropertyDegrees;
    bool turned = DDA::Parameter<float>("zL", &zl);
    turned |= static_cast<bool>(DDA::Parameter<float>("y", &y));
    turned |= static_cast<bool>(DDA::Parameter<float>("zW", &zw));
    if (turned) {
      // One changed angle rebuilds the rotation from all three, so the untouched ones are passed
      // back as well.
      RotationScale angles;
      angles.angle1 = zl / kPropertyDegrees;
      angles.angle2 = y / kPropertyDegrees;
      angles.angle3 = zw / kPropertyDegrees;
      world_.SetRotationScale(angles);
      OnTransformChanged(ChangedRotation, 0);
    }
    float scale = GetScale();
    if (DDA::Parameter<float>("scale", &scale)) SetScale(scale);
    // When the matrix does not split cleanly, a read-only note warns that the angles above may not
    // describe it fully.
    if (!uniform) {
      std::string failed = "decomp failed";
      DDA::Parameter<std::string>("", &failed, &ReadOnlyHints());
    }
    DDA::EndGroup();
  }

  if (DDA::BeginGroup("view")) {
    // Without a skeleton only these view settings drop out; opacity, colour and the flags below
    // belong to the entity and are still offered.
    if (skeleton_) {
      if (DDA::BeginGroup("stamp")) {
        bool decal = skeleton_->IsDecalOn();
        if (DDA::Parameter<bool>("decal", &decal)) skeleton_->SetDecal(decal);
        int order = skeleton_->GetOrder();
        if (DDA::Parameter<int>("order", &order)) skeleton_->SetOrder(order);
        DDA::EndGroup();
      }
      bool shadow = skeleton_->IsShadowOn();
      if (DDA::Parameter<bool>("shadow", &shadow)) skeleton_->SetShadow(shadow);
      Entity::DeclareTexModProperties(*skeleton_);
    }
    float opacity = static_cast<float>(opacity_) / 255.0f;
    if (DDA::Parameter<float>("opacity", &opacity)) {
      // NaN is caught first because clamp would let it through and converting it to an integer is
      // undefined. The fraction is cut off: 0.5 gives 127.5 and is stored as 127.
      opacity_ = static_cast<uint8_t>(std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
    }
    bool noGroupMesh = HasState(StateNoGroupMesh);
    // The mesh group is updated only on a real change of the flag, and not at all while the
    // console variable overrides the setting.
    if (DDA::SwitchParameter("no_group_mesh", &noGroupMesh) && !IgnoresNoGroupMeshSetting() &&
        noGroupMesh != HasState(StateNoGroupMesh)) {
      SetState(StateNoGroupMesh, noGroupMesh);
      UpdateMeshGroup();
    }
    int colour = static_cast<int>(colour_);
    static const DDA::eParamHints colourHints = [] {
      DDA::eParamHints hints;
      DDA::MakeBrowserHints(hints, "color_browser_with_update");
      hints.SetFlag(DDA::eParamHints::FlagHex, true);
      return hints;
    }();
    // Compared as unsigned, since a colour with its top bit set is negative as an int; the cast
    // restores the same bits.
    if (DDA::Parameter<int>("color", &colour, &colourHints) && static_cast<uint32_t>(colour) != colour_) {
      colour_ = static_cast<uint32_t>(colour);
      ApplyColor();
    }
    bool zClip = HasState(StateZNearFade);
    if (DDA::SwitchParameter("z_clip_visibility", &zClip)) SetState(StateZNearFade, zClip);
    DDA::EndGroup();
  }

  int fogable = GetFogMode();
  static const DDA::eParamHints fogableHints = ListHints(kFogableNames);
  // The index is held to the three names of the table before it becomes the fog mode.
  if (DDA::Parameter<int>("fogable", &fogable, &fogableHints)) SetFogMode(std::clamp(fogable, 0, 2));
  bool storeable = HasState(StateStoreable);
  if (DDA::SwitchParameter("storeable", &storeable)) SetState(StateStoreable, storeable);
}
