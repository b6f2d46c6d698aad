/*
 * Keeps one program-wide progress record and announces its changes as events. Begin and End count
 * nesting, and only the outermost pair resets the record and sends the begin and end events.
 * Estimate and AddTotal raise the expected total, against which Advance measures the work done.
 */
#include "scene/files/load_progress.h"

#include "core/eventable.h"
#include "io/sdl_reader.h"

namespace Scene::LoadProgress {
namespace {

constexpr float kEntityEstimate = 2.3f;

eRecord& ProgressRecord() {
  static eRecord record;
  return record;
}

int32_t& StepCount() {
  static int32_t steps = 0;
  return steps;
}

// The event holds a bare pointer to the caller's string, null for begin and end, so it is good
// only while that string lives.
void SendProgressEvent(int id, const std::string* text) {
  eEvent event;
  event.id = id;
  event.data = reinterpret_cast<intptr_t>(text);
  eEvent::Send(event);
}

}  // namespace

// A nested call's kind is ignored: a save begun inside a load still counts as Loading.
int32_t Begin(int32_t kind) {
  eRecord& record = ProgressRecord();
  if (record.nesting == 0) {
    record = eRecord{};
    record.kind = kind;
    SendProgressEvent(kEventBegins, nullptr);
  }
  return ++record.nesting;
}

int32_t BeginLoad() { return Begin(Loading); }
int32_t BeginSave() { return Begin(Saving); }

void End() {
  eRecord& record = ProgressRecord();
  // An End without a Begin leaves the record idle rather than below zero.
  if (record.nesting <= 0) return;
  if (--record.nesting > 0) return;
  // Reset before sending, so receivers of the end event already find the record idle.
  record = eRecord{};
  SendProgressEvent(kEventEnds, nullptr);
}

void Advance(const std::string& text, float amount) {
  eRecord& record = ProgressRecord();
  if (record.kind == Idle) return;
  ++StepCount();
  record.done += amount;
  // With two entities estimated the total is 4.6, so 2.3 done gives 0.5. The fraction is not
  // capped at 1.
  record.fraction = record.total != 0.0f ? record.done / record.total : 0.0f;
  SendProgressEvent(kEventAdvanced, &text);
}

void AddTotal(float amount) {
  eRecord& record = ProgressRecord();
  if (record.nesting > 0) record.total += amount;
}

void Estimate(const eResourceName& file) {
  eSDLReader reader(file);
  Estimate(reader);
  reader.Close();
}

// Adds to the total without looking at the nesting, and an outermost Begin zeroes it, so estimate
// after Begin. Only blocks directly inside the outer one are counted.
void Estimate(eSDLReader& reader) {
  eRecord& record = ProgressRecord();
  reader.ExpectBlockStart();
  reader.Next();  // the signature, whatever it is
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.Peek(eSDLToken::Ident)) {
      const std::string name = reader.GetIdent(true);
      if (name == "entity" || name == "human") record.total += kEntityEstimate;
    }
    reader.SkipBlock(true);
    reader.ExpectBlockEnd();
  }
  reader.ExpectBlockEnd();
}

const eRecord& GetRecord() { return ProgressRecord(); }

int32_t GetStepCount() { return StepCount(); }

}  // namespace Scene::LoadProgress
