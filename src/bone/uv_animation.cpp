/*
 * Reads a "uv" block into one shift per texture coordinate and scrolls a bone's meshes by them.
 * Load fills the shifts, and Tick only reads them. Each animator keeps its own offsets and
 * directions, so bones do not disturb each other. Every Tick steps both coordinates first and then
 * hands the pair to the meshes.
 */
#include "bone/uv_animation.h"

#include "bone/bone.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

// Summed float steps can end just short of a limit; within this distance it counts as reached,
// which saves a surplus step.
constexpr float kShiftTolerance = 0.00001f;

}  // namespace

namespace Bone {

eUvAnimation::eUvAnimation() { SetFlag(FlagAutostart, true); }

std::unique_ptr<eAnimator> eUvAnimation::CreateAnimator(eBone* model) const {
  return std::make_unique<eUvAnimator>(*this, model);
}

void eUvAnimation::Load(eSDLReader& reader) {
  // Checked once on entry, so a single block may still set both shiftu and shiftv.
  if ((u_.flags | v_.flags) & eShift::Present) ERROR_REPORT("Animation already loaded");
  if (reader.Peek(eSDLToken::String)) SetName(eTag(reader.GetString()));
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string key = reader.GetIdent(true);
    if (key == "name") {
      SetName(eTag(reader.GetString()));
    } else if (key == "shiftu" || key == "shiftv") {
      eShift& shift = key == "shiftu" ? u_ : v_;
      shift.from = reader.GetFloat();
      shift.to = reader.GetFloat();
      // From per 1/50 s to per millisecond: 0.02 * 50 / 1000 = 0.001, which a 20 ms quant turns
      // back into 0.02.
      shift.rate = reader.GetFloat() * 50.0f / 1000.0f;
      shift.flags = eShift::Present;
      // Anything else after the numbers is left for the block's end.
      const eSDLToken& token = reader.Next();
      if ((token.kind == eSDLToken::Ident || token.kind == eSDLToken::Keyword) && token.text == "pingpong") {
        shift.flags |= eShift::PingPong;
      } else {
        // The token read ahead is usually the closing brace, which ExpectBlockEnd below must still
        // find.
        reader.PutBack();
      }
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eUvAnimator::Step(const eUvAnimation::eShift& shift, float& value, uint8_t& direction, float quant) {
  if (!(shift.flags & eUvAnimation::eShift::Present)) return;
  const float step = quant * shift.rate;
  const bool pingPong = (shift.flags & eUvAnimation::eShift::PingPong) != 0;
  if (direction & 1) {
    value += step;
    // An overshoot makes the difference negative and so passes too. The jump drops the excess,
    // while ping-pong keeps it and turns round on the next step.
    if (shift.to - value < kShiftTolerance) {
      if (pingPong) {
        direction = 0;
      } else {
        value = shift.from;
      }
    }
  } else {
    value -= step;
    if (value - shift.from < kShiftTolerance) {
      if (pingPong) {
        direction = 1;
      } else {
        value = shift.to;
      }
    }
  }
}

int eUvAnimator::Tick() {
  // The cast holds because the constructor takes nothing but an eUvAnimation.
  const auto& animation = static_cast<const eUvAnimation&>(GetAnimation());
  const float quant = static_cast<float>(Core::GetQuantControl().GetQuantStep());
  Step(animation.GetShiftU(), u_, uDirection_, quant);
  Step(animation.GetShiftV(), v_, vDirection_, quant);
  // The meshes of the bone that holds the animation, not of those below.
  if (eBone* bone = GetModel()) {
    for (ViewEntry& entry : bone->GetViews()) {
      if (!entry.view || entry.view->GetKind() != eView::KindPoly) continue;
      auto* view = dynamic_cast<ePolyView*>(entry.view.Get());
      // A coordinate without a shift stays at 0 and is passed along as such.
      if (eMultiMesh* mesh = view ? view->GetMesh() : nullptr) mesh->SetTextureOffset(true, u_, v_);
    }
  }
  return TickRunning;
}

}  // namespace Bone
