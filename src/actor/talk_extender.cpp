/*
 * Gives an actor its voice: it drives the talk scanner and keeps the line of text shown over the
 * actor. The refresh event starts the scanner with the owner and talker and sets the first idle
 * time; the quant event then runs the periodic check, the idle event and the end of the text; the
 * draw event paints the text. Say turns a phrase name into a line for the owner's talker, passes
 * it to ShowText and may play its sound. Draw reads what ShowText stored, with showing_ as the
 * switch between them.
 */
#include "actor/talk_extender.h"

#include "actor/actor.h"
#include "actor/talk.h"
#include "actor/talk_table.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/service.h"
#include "core/tags.h"
#include "device/sound/sound_front_end.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "render/text/text_labels.h"

namespace {

// Of looks the extender up by this same name and GetServerName returns it, so the three must stay
// alike.
const Entity::eExtenderRegistrar g_talkKind("talk", &Entity::MakeExtender<Actor::eTalkExtender>);

Core::eConsoleVariable v_talks("v_talks", 0);

constexpr const char* kTalkTextMarkup = "<e(shadow)c(00ff00)>%1%";

// Zero means that no time is set, and is never due. Subtracting as unsigned and reading the result
// as signed keeps the answer right when the clock wraps: a deadline of 0x7FFFFFFF seen at
// 0x80000001 gives 2, so it is due.
bool TalkDue(int32_t time) {
  return time != 0 && static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(time)) >= 0;
}

}  // namespace

namespace Actor {

eTalkExtender::eTalkExtender() {
  for (const int32_t kind : {EventRefresh, EventQuant, EventDraw}) Subscribe(kind, true);
}

eTalkExtender::~eTalkExtender() = default;

// Gives null for a null entity, for one without the extender, and for an extender of another
// class.
eTalkExtender* eTalkExtender::Of(const eGameEntity* entity) {
  static const eTag kName("talk");
  return entity ? dynamic_cast<eTalkExtender*>(entity->FindExtender(kName)) : nullptr;
}

tRef<eResource> eTalkExtender::New() const {
  tRef<eResource> made(new eTalkExtender(), kAdoptRef);
  // An instance hears what the copied mask says.
  auto* extender = static_cast<eTalkExtender*>(made.Get());
  for (int32_t bit = 0; bit < 32; ++bit) {
    if (extender->HasMaskBit(bit)) extender->Subscribe(bit, false);
  }
  return made;
}

eResource* eTalkExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eTalkExtender*>(&source);
  if (!other) return this;
  // The copied scanner still points at the source's owner; the refresh event calls Start, which
  // puts this extender's owner in its place. The shown text, the timers and the voice variant are
  // not copied.
  scanner_ = other->scanner_;
  talker_ = other->talker_;
  return this;
}

// The kind bit is tested first because static_cast checks nothing itself. Callers must expect
// null, both without an owner and with one that is not an actor.
eActor* eTalkExtender::Owner() const {
  eGameEntity* owner = GetOwner();
  return owner && (owner->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(owner) : nullptr;
}

void eTalkExtender::OnAttach() {
  if (GetOwner() && !Owner())
    Error::Report("eActorTalkExtender", __LINE__, "Talk extender can be used only with Actor");
}

void eTalkExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock && reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "talker") {
      // The talker block is fully handled here, so the base must not see it, hence the early
      // return.
      talker_ = eTag(reader.GetString());
      return;
    }
    // The resource's own word stays the base's.
    if (word != "extension") Error::Report("eActorTalkExtender", __LINE__, "unexpected token");
    reader.PutBack();
  }
  eExtender::Read(phase, reader);
}

// --- Events --------------------------------------------------------------------------------------

int32_t eTalkExtender::IdleDelay() {
  // Gives 30 s plus or minus 15 s, so a deadline 15 to 45 s from now; the spread keeps actors
  // refreshed together from talking in step.
  return Core::DeadlineAfter(Core::SecondsToMs(30.0f + 15.0f * Core::RandomSigned()));
}

void eTalkExtender::HandleEvent(const Entity::eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh: {
      // The game's generator, as every other refresh draws.
      voiceVariant_ = static_cast<int32_t>(Core::Random() & 15u);
      scanner_.Start(Owner(), talker_);
      nextIdle_ = IdleDelay();
      break;
    }
    case EventQuant:
      OnQuant();
      break;
    case EventDraw:
      Draw(event.argument);
      break;
    default:
      break;
  }
}

void eTalkExtender::OnQuant() {
  const eActor* owner = Owner();
  // Everything below, the end of the text included, waits while the owner cannot act.
  if (!owner || !owner->HasActorState(eActor::StateOperatable)) return;
  const eTalkRandomScope scope;
  // The check comes before the idle event because it refills the condition mask that the idle
  // event reads.
  if (Core::CheckPeriod(&checkDue_, kCheckPeriodMs)) scanner_.Check();
  // TalkDue is false for 0, so an idle time not yet set needs its own test to count as due.
  if (nextIdle_ == 0 || TalkDue(nextIdle_)) {
    nextIdle_ = IdleDelay();
    scanner_.HandleEvent(kTalkIdle);
  }
  if (textEnd_ != 0 && TalkDue(textEnd_)) {
    textEnd_ = 0;
    showing_ = false;
  }
}

void eTalkExtender::Draw(intptr_t context) {
  const eActor* owner = Owner();
  if (!showing_ || !owner || !context) return;
  const std::string& text = v_talks.GetInt() != 0 ? debugText_ : text_;
  if (text.empty()) return;
  (void)Render::SelectTextLabel(this, 0);
  Render::SetTextLabelText(text);
  Vec3 at;
  owner->GetPosition(at);
  at.z += kLabelHeight;
  Render::DrawTextLabel(*reinterpret_cast<Render::eContext*>(context), at, kLabelLayer, kLabelFlags);
}

// --- Talking -------------------------------------------------------------------------------------

void eTalkExtender::RaiseEvent(int32_t id) {
  const eTalkRandomScope scope;
  scanner_.HandleEvent(id);
}

void eTalkExtender::Say(const std::string& name) {
  eActor* owner = Owner();
  if (!owner) return;
  const eTag talker = ::Actor::GetTalker(*owner);
  if (talker.IsEmpty()) return;
  static const eTag kTank("tank");
  static const eTag kCannon("cannon");
  std::string phraseName = name;
  // The tank tag wins when both are present. For a tank the name "cover" becomes "tank_cover", and
  // there is no fallback to the plain name when that finds no talk.
  if (owner->GetTags().Contains(kTank)) {
    phraseName = "tank_" + name;
  } else if (owner->GetTags().Contains(kCannon)) {
    phraseName = "cannon_" + name;
  }
  const eTalkRandomScope scope;
  const eTalk* talk = FindTalk(phraseName);
  const eTalkPhrase* phrase = talk ? ChoosePhrase(*talk, talker, voiceVariant_) : nullptr;
  if (!phrase) return;
  // The length is that of the phrase's own text in bytes, not of its translation: 50 bytes show
  // for 2 + 1 = 3 s.
  const float seconds = 2.0f + 0.02f * static_cast<float>(phrase->text.size());
  const char* localised = Core::FindText(("talk/" + phrase->text).c_str());
  ShowText(localised ? std::string(localised) : phrase->text, phrase->text_dbg, seconds);
  if (!phrase->sound.empty() && owner->HasState(eEntity::StateShownThroughFog)) {
    // NormalizeBytes rewrites the string in place, so it works on a copy and leaves the shared
    // phrase as it is.
    std::string sound = phrase->sound;
    eResourceName::NormalizeBytes(sound.data(), sound.size());
    Vec3 at;
    owner->GetPosition(at);
    if (Core::IsJournalObserved()) Core::Journal(("Actor::eTalkExtender::PlaySound " + sound).c_str());
    sound_ = Device::Sound::Play(sound, at, owner);
  }
}

void eTalkExtender::ShowText(const std::string& text, const std::string& debugText, float seconds) {
  showing_ = true;
  // The stored text includes the markup, so GetShownText returns it with the tags around the
  // phrase.
  text_ = (eFormat(kTalkTextMarkup) << text).GetText();
  debugText_ = debugText;
  textEnd_ = Core::DeadlineAfter(Core::SecondsToMs(seconds));
}

void eTalkExtender::Silence() {
  showing_ = false;
  textEnd_ = 0;
}

}  // namespace Actor
