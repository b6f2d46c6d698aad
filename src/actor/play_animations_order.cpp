/*
 * Runs a text list of animations and pauses as a chain of child orders, one at a time.
 * BuildEntries turns the text into entries; Step then alternates between StartEntry and
 * StartPause, with pausing_ telling which kind of child has just ended. current_ moves on before
 * the pause starts, so it names the entry that follows.
 */
#include "actor/play_animations_order.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "actor/play_animation_order.h"
#include "actor/wait_order.h"
#include "bone/animation.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tokenizer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_playAnimationsOrder("ePlayAnimations", &Create<ePlayAnimations>);

// A pause: digits and points only.
bool IsPause(const std::string& name) {
  // "1.5" is a pause and "wave2" is not. "1.5.2" passes too, and atof then reads 1.5 from it.
  return !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
}

// Centre, or centre + spread x a signed draw.
float DrawPause(const eRandomParameter& parameter) {
  // Without a spread no random number is drawn, so the random sequence does not move on.
  if (parameter.spread == 0.0f) return parameter.center;
  return parameter.center + parameter.spread * Core::RandomSigned();
}

void ExpectWord(eSDLReader& reader, const char* word) {
  // The word is consumed even when it is the wrong one; reading goes on behind it if the report
  // returns.
  if (reader.GetIdent(true) != word) ERROR_REPORT((eFormat("\"%1%\" expected!") << word).GetText().c_str());
}

void WriteWord(eSDLWriter& writer, const char* word) { writer.Stream().WriteIdent(word, -1); }

}  // namespace

tRef<ePlayAnimations> NewPlayAnimations(const ePlayAnimations::eDesc& desc) {
  tRef<ePlayAnimations> order(new ePlayAnimations(), kAdoptRef);
  order->names_ = desc.names;
  order->speed_ = desc.speed;
  order->flags_ = desc.flags;
  order->listFlags_ = desc.flags;
  order->limit_ = desc.limit;
  order->cycleDelay_ = eRandomParameter(desc.cycleDelayCentre, desc.cycleDelaySpread);
  order->delay_ = eRandomParameter(desc.delayCentre, desc.delaySpread);
  order->BuildEntries(true);
  return order;
}

void ePlayAnimations::BuildEntries(bool draw) {
  entries_.clear();
  // Without the thread's token buffer: a list may be made inside a scan.
  Core::ForEachToken(names_, " ", [this, draw](std::string_view token) {
    eEntry entry;
    entry.name = std::string(token);
    entry.key = draw ? Core::RandomUnit() : 0.0f;
    entry.reversed = entry.name[0] == '-';
    // "-wave" becomes "wave" with reversed set. "-1.5" becomes "1.5", which StartEntry takes as an
    // ordinary pause of 1.5 seconds.
    if (entry.reversed) entry.name.erase(0, 1);
    entries_.push_back(std::move(entry));
  });
}

void ePlayAnimations::ShuffleEntries() {
  for (eEntry& entry : entries_) entry.key = Core::RandomUnit();
  // Sorts in place, so the order of the text is lost after the first shuffle; entries with equal
  // keys keep their places.
  std::stable_sort(entries_.begin(), entries_.end(), [](const eEntry& a, const eEntry& b) { return a.key < b.key; });
}

void ePlayAnimations::StartEntry() {
  const eEntry& entry = entries_[static_cast<size_t>(current_)];
  if (IsPause(entry.name)) {
    SetChild(eWait::Create(static_cast<float>(std::atof(entry.name.c_str()))));
  } else {
    SetChild(NewPlayAnimation(entry.name, speed_ * (entry.reversed ? -1.0f : 1.0f), Bone::ANM_START));
  }
}

void ePlayAnimations::StartPause() { SetChild(eWait::Create(DrawPause(current_ == 0 ? cycleDelay_ : delay_))); }

int32_t ePlayAnimations::Step(int32_t phase) {
  if (phase == 2) return Done;
  if (phase == 0) {
    pausing_ = false;
    elapsed_ = 0;
    if (entries_.empty()) return Done;
    current_ = 0;
    if (listFlags_ & Shuffle) ShuffleEntries();
    StartEntry();
  }
  // Time spent waiting for the state is not added to elapsed_, because the step returns before the
  // child is updated.
  if (!RequestAnimationState(GetActor())) return Running;
  if (eOrder* child = GetChild()) {
    // Any result but Running ends the child, so a failure moves the list on just as a success
    // does.
    if (child->Update() == Running) {
      elapsed_ += Core::GetQuantControl().GetQuantStep();
      return Running;
    }
    SetChild(nullptr);
  }
  if (pausing_) {
    pausing_ = false;
    StartEntry();
    return Running;
  }
  // With three entries current_ goes 0, 1, 2; the next step to 3 ends the list, or with Loop
  // returns to 0, which makes StartPause choose the cycle delay.
  if (++current_ >= static_cast<int32_t>(entries_.size())) {
    if (!(listFlags_ & Loop)) return Done;
    current_ = 0;
    if (listFlags_ & Shuffle) ShuffleEntries();
  }
  pausing_ = true;
  // elapsed_ is compared in thousandths of a second: a limit of 2 ends the list above 2000. It is
  // not reset between rounds, so the limit covers the whole run.
  if (limit_ > 0.0f && static_cast<float>(elapsed_) > limit_ * 1000.0f) return Done;
  StartPause();
  return Running;
}

void ePlayAnimations::Load(eSDLReader& reader) {
  names_ = reader.GetString();
  speed_ = reader.GetFloat();
  flags_ = reader.GetInt();
  listFlags_ = flags_;
  limit_ = reader.GetFloat();
  ExpectWord(reader, "cycle_delay");
  cycleDelay_.Load(reader);
  ExpectWord(reader, "delay");
  delay_.Load(reader);
  ExpectWord(reader, "current");
  current_ = reader.GetInt();
  elapsed_ = reader.GetInt();
  // Must come after names_ is read, since the entries are made from it.
  BuildEntries(false);
}

void ePlayAnimations::Save(eSDLWriter& writer) const {
  writer.WriteString(names_);
  writer.Stream().WriteFloat(speed_);
  writer.Stream().WriteInt(flags_);
  writer.Stream().WriteFloat(limit_);
  WriteWord(writer, "cycle_delay");
  cycleDelay_.Save(writer);
  WriteWord(writer, "delay");
  delay_.Save(writer);
  WriteWord(writer, "current");
  writer.Stream().WriteInt(current_);
  writer.Stream().WriteInt(elapsed_);
}

void ePlayAnimations::GetDebugText(std::string& text) const {
  text += (eFormat("Current : %1%") << current_).GetText();
}

}  // namespace Order
