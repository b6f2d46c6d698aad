// The extender "talk" of an actor: its talker type, the phrase shown over
// it with the time the text ends, its last sound, and its talk scanner.
//
//   {Extender "talk" {talker "German"}}
//
// A phrase shows for 2 s plus 0.02 s a character, drawn 1 m above the
// actor in the information layer; the sound plays only while the actor is
// shown through the fog. The scanner starts when the owner is refreshed
// and runs while the owner can act. Nothing of it is saved.
//
// Quant step (events, the scanner); the text is drawn in the draw pass on
// the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "actor/talk_scanner.h"
#include "core/tag.h"
#include "entity/extenders/extender.h"

class eActor;
class eSDLReader;

namespace Actor {

class eTalkExtender : public Entity::eExtender {
 public:
  static constexpr int32_t kCheckPeriodMs = 1500;
  static constexpr int32_t kLabelLayer = 19;
  static constexpr uint32_t kLabelFlags = 0x21;
  static constexpr float kLabelHeight = 20.0f;

  // Hears the refresh, the quant and the draw.
  eTalkExtender();
  ~eTalkExtender() override;

  static eTalkExtender* Of(const eGameEntity* entity);

  // --- The extender -------------------------------------------------------------
  const char* GetServerName() const override { return "talk"; }
  // Raises "Talk extender can be used only with Actor" for another owner.
  void OnAttach() override;
  void HandleEvent(const Entity::eExtenderEvent& event) override;
  // {talker "name"}; another identifier is "unexpected token".
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Talking ------------------------------------------------------------------
  // Says the phrase of the name (prefixed "tank_" or "cannon_" by the
  // owner's tags) in the owner's talker's language, inside the talk
  // generator's scope; nothing when no line fits.
  void Say(const std::string& name);
  // The scanner handles the event inside the talk generator's scope.
  void RaiseEvent(int32_t id);
  void ShowText(const std::string& text, const std::string& debugText, float seconds);
  void Silence();

  bool IsShowing() const { return showing_; }
  const std::string& GetShownText() const { return text_; }
  const std::string& GetDebugText() const { return debugText_; }
  int32_t GetTextEnd() const { return textEnd_; }
  int32_t GetVoiceVariant() const { return voiceVariant_; }
  const eTag& GetTalker() const { return talker_; }
  int32_t GetNextIdle() const { return nextIdle_; }
  int32_t GetSound() const { return sound_; }
  eTalkScanner& GetScanner() { return scanner_; }

 private:
  eActor* Owner() const;
  void OnQuant();
  void Draw(intptr_t context);
  static int32_t IdleDelay();

  bool showing_ = false;
  int32_t voiceVariant_ = -1;
  std::string text_;
  std::string debugText_;
  int32_t textEnd_ = 0;
  eTalkScanner scanner_;
  eTag talker_;
  int32_t checkDue_ = 0;
  int32_t nextIdle_ = 0;
  int32_t sound_ = -1;
};

}  // namespace Actor
