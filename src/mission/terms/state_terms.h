// The condition terms that look at the state of the mission rather than at
// units: how much of a zone the player's camera shows, and for how long
// ("camera"), whether a mission event is set ("event"), a trigger is on
// ("trigger"), a number drawn by chance is at most a value ("rand"), a task
// is completed, failed or shown ("task"), two integer variable values
// compare ("cmp_i"), the mission runs at a difficulty level
// ("difficulty"), a zone is (partly) covered with a player's mines
// ("mined"), a zone has recorded scene signals ("signal") and the player
// plays a side ("side").
//
// Quant step (tests) and main thread (the editor).
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "math/vec2.h"
#include "mission/remapable_id.h"
#include "mission/terms/term.h"
#include "mission/terms/var_reference.h"

class eBoundingPolygon2;
class eCamera;

namespace Helper {

class eZone;

class eTerm_camera : public eTerm {
 public:
  enum eAppearance : int32_t { AppearanceNone = 0, Invisible = 1, Partial = 2, Visible = 3 };
  enum ePrecision : int32_t { PrecisionDefault = 0, PrecisionLow = 1, PrecisionMedium = 2, PrecisionHigh = 3 };

  const char* GetClassName() const override { return "camera"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  // Forgets what was seen: finds the zone, measures its area and starts the
  // clock of the sampling.
  void Start() override;
  // Finds the zone and measures it again; what was seen, since when, and
  // when it was last sampled came back with the saved game ("seen", written
  // while play runs) and stay.
  void Resume() override;
  // Samples how much of the zone the scene camera shows (UpdateView); holds
  // when the zone has looked as `appearance` asks for at least `time`
  // seconds. False without a zone.
  bool Check(const eCommandContext& context) override;

  // The view's footprint on the ground: where the rays through the screen's
  // four corners meet the terrain (or end, at the far plane, when they meet
  // nothing), counter-clockwise. Its area is 0 when it degenerates.
  static void GetFootprint(const eCamera& camera, eBoundingPolygon2& out);
  // One sampling of the view against the zone with the precision factor:
  // the smaller of the two shapes is sampled against the larger, more
  // points the longer since the last update; the share of points inside
  // sets the current appearance. Returns the share.
  float UpdateView(const eCamera& camera, float factor);
  // 0.6, 1.5 and 2.5 for low, medium and high precision, else 1.
  float PrecisionFactor() const;
  // 1 invisible, 2 partial, 3 visible; 0 before the first update.
  int32_t GetCurrentAppearance() const { return current_; }
  float GetZoneSize() const { return zoneSize_; }

  eRemapableId zone;
  int32_t appearance = AppearanceNone;
  float time = 0.0f;
  Vec2 bound{0.1f, 0.75f};  // lower, upper
  int32_t precision = PrecisionDefault;

 private:
  eZone* found_ = nullptr;
  float zoneSize_ = 0.0f;
  int32_t changedAt_ = 0;
  int32_t updatedAt_ = 0;
  int32_t current_ = 0;
};

class eTerm_event : public eTerm {
 public:
  const char* GetClassName() const override { return "event"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // The event is declared and its state is not 0.
  bool Check(const eCommandContext& context) override;

  eRemapableId id;
};

class eTerm_trigger : public eTerm {
 public:
  const char* GetClassName() const override { return "trigger"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // The trigger exists and is on.
  bool Check(const eCommandContext& context) override;

  eRemapableId name;
};

class eTerm_rand : public eTerm {
 public:
  const char* GetClassName() const override { return "rand"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  // A new draw in [0, 1) from the shared generator. A resumed mission keeps
  // the draw of its saved game ("drawn", written while play runs).
  void Start() override;
  void Reset() override;
  // The last draw is at most the value (0 before the first draw).
  bool Check(const eCommandContext& context) override;

  float value = 1.0f;
  float drawn = 0.0f;
};

class eTerm_task : public eTerm {
 public:
  enum eState : int32_t { StateNone = 0, StateCompleted = 1, StateFailed = 2, StateShown = 3 };

  const char* GetClassName() const override { return "task"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  // The named task is completed, failed or active ("shown") as the state
  // asks; the empty state and a missing task never hold.
  bool Check(const eCommandContext& context) override;

  eRemapableId name;
  int32_t state = StateCompleted;
};

class eTerm_difficulty : public eTerm {
 public:
  const char* GetClassName() const override { return "difficulty"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  // The scene manager plays at this level; the empty level holds only while
  // the manager's is empty too.
  bool Check(const eCommandContext& context) override;

  eTag level;
};

class eTerm_cmp_i final : public eTerm {
 public:
  eTerm_cmp_i();

  const char* GetClassName() const override { return "cmp_i"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // The variable var resolves to compares by op with the one value
  // resolves to; false when either resolves to nothing or the right one is
  // no integer variable.
  bool Check(const eCommandContext& context) override;
  // The base's, answered here while both sides are known integers: one
  // call for the whole test.
  bool StartAndEvaluate(const eCommandContext& context) override;

  // The two references (variable references: var_reference.h). What they
  // name is looked up again only when they or the variables change, so they
  // change through these setters, the term's properties and its search.
  const std::string& GetVar() const { return var_; }
  void SetVar(const std::string& text) {
    var_ = text;
    Forget();
  }
  const std::string& GetValue() const { return value_; }
  void SetValue(const std::string& text) {
    value_ = text;
    Forget();
  }

  int32_t op = 4;  // ">"

 private:
  // Check when either side must be looked up again, or is no integer.
  bool CheckResolving();
  // Both texts are looked up again at the next check.
  void Forget() {
    resolvedVar_.Forget();
    resolvedValue_.Forget();
    pairVersion_ = kNoPair;
  }

  std::string var_;
  std::string value_;
  eResolvedReference resolvedVar_;
  eResolvedReference resolvedValue_;
  // While both sides name integer variables or constants, found in
  // pairVars_ at its names version pairVersion_: where their values live,
  // so that a check is one version test and two loads. The variables are
  // always some to ask (the mission's at first); a version they never reach
  // marks the pair unknown.
  static constexpr uint64_t kNoPair = ~uint64_t{0};
  const eVars* pairVars_;
  uint64_t pairVersion_ = kNoPair;
  const int32_t* left_ = nullptr;
  const int32_t* right_ = nullptr;
};

class eTerm_mined : public eTerm {
 public:
  enum eType : int32_t { TypeAntitank = 0, TypeAntipersonnel = 1 };

  const char* GetClassName() const override { return "mined"; }
  void DDA_Handle() override;
  void Search(eSearch& search) override;
  // A laying field of the player and type over the zone: complete without
  // an infill, else more than infill per cent of its cells mined.
  bool Check(const eCommandContext& context) override;

  std::string infill;
  uint8_t player = 255;
  eRemapableId zone;
  int32_t type = TypeAntitank;
};

class eTerm_signal : public eTerm {
 public:
  // The signal kinds 1-8 by name, bit k for kind k.
  static const char* const kSignalNames[];

  const char* GetClassName() const override { return "signal"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Finds the zone and has it record the term's kinds; a resumed mission
  // does the same.
  void Start() override;
  void Resume() override { Start(); }
  // The zone has recorded one of the kinds; with reset_signals its whole
  // received mask is cleared then.
  bool Check(const eCommandContext& context) override;

  static std::string MaskText(uint32_t mask);
  // Unknown names are skipped.
  static uint32_t MaskOfText(const std::string& text);

  eRemapableId zone;
  uint32_t signals = 0;
  bool resetSignals = true;

 private:
  eZone* found_ = nullptr;
};

class eTerm_side : public eTerm {
 public:
  const char* GetClassName() const override { return "side"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  // The scene manager's side is the term's; no side never holds.
  bool Check(const eCommandContext& context) override;

  int32_t side = -1;
};

}  // namespace Helper
