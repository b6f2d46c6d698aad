/*
 * Keeps the mission's named flags in a map and the settings still to come in a separate list. A
 * new world puts the flags back to 0 and starts the quant, which calls ApplyDue; the world's end
 * empties both containers and stops it. Set writes a flag at once or leaves a record for ApplyDue
 * to carry over. The block binding at the end connects Load and Save to the helper block.
 */
#include "mission/objects/events.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/eventable.h"
#include "core/game_time.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "scene/play_flag.h"

namespace Helper {

eEvents::eEvents() {
  Subscribe(kEventNewWorld);
  Subscribe(kEventWorldGone);
}

const char* eEvents::GetName() const { return BlockKeyword(kBlockEvent); }

eEvents::~eEvents() = default;

eEvents& Events() {
  static eEvents events;
  return events;
}

void eEvents::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventNewWorld:
      for (auto& [name, state] : events_) state = 0;
      Subscribe(kEventQuant);
      break;
    case kEventWorldGone:
      Clear();
      Subscribe(kEventQuant, false);
      break;
    case kEventQuant:
      ApplyDue();
      break;
    default:
      eHelpers::HandleEvent(event);
      break;
  }
}

Event::eState* eEvents::Find(const eEventId& name) {
  const auto found = events_.find(name);
  return found == events_.end() ? nullptr : &found->second;
}

void eEvents::Declare(const eEventId& name) { events_.emplace(name, Event::eState{0}); }

void eEvents::Remove(const eEventId& name) { events_.erase(name); }

void eEvents::Set(const eEventId& name, int32_t value, float delay) {
  if (std::fabs(delay) < kNoDelay) {
    // Any nonzero value is stored as 1, so 5 reads back as 1. An undeclared name is ignored, and a
    // setting already pending for the name stays pending.
    if (Event::eState* state = Find(name)) *state = static_cast<Event::eState>(value != 0);
    return;
  }
  eDelayed& record = DelayedRecord(name.GetTag());
  record.value = value;
  record.due = Core::DeadlineAfter(Core::SecondsToMs(delay));
}

void eEvents::Clear() {
  events_.clear();
  delayed_.clear();
}

eEvents::eDelayed& eEvents::DelayedRecord(const eTag& name) {
  for (eDelayed& record : delayed_) {
    if (record.name == name) return record;
  }
  // A due time of 0 marks the record as unscheduled, so the caller has to fill it in before the
  // next ApplyDue. The returned reference holds only until the list next changes size.
  delayed_.push_back(eDelayed{name, 0, 0});
  return delayed_.back();
}

void eEvents::ApplyDue() {
  // In record order, so settings due in the same quant take effect in the
  // order they were first made.
  for (eDelayed& record : delayed_) {
    // The due time goes in by address: the erase below drops just the records with 0 there, so an
    // applied setting has to come out of this call with its due time cleared.
    if (record.due == 0 || !Core::DeadlinePassed(&record.due)) continue;
    if (Event::eState* state = Find(eEventId(record.name))) *state = static_cast<Event::eState>(record.value != 0);
  }
  delayed_.erase(
      std::remove_if(delayed_.begin(), delayed_.end(), [](const eDelayed& record) { return record.due == 0; }),
      delayed_.end());
}

// --- The "event" blocks --------------------------------------------------------------------

void eEvents::Load(eSDLReader& reader) {
  eEventId name;
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) != "delayed") ERROR_REPORT("unexpected token");
    ReadName(reader, name);
    eDelayed& record = DelayedRecord(name.GetTag());
    // A delayed block without an integer means 1, while a plain declaration without one means 0.
    record.value = 1;
    if (reader.Peek(eSDLToken::Int)) record.value = reader.GetInt() != 0 ? 1 : 0;
    Core::LoadDeadline(&record.due, reader);
    return;
  }
  ReadName(reader, name);
  const Event::eState state = reader.Peek(eSDLToken::Int) && reader.GetInt() != 0 ? 1 : 0;
  // A repeated block overwrites the state, where Declare would keep the first one.
  events_[name] = state;
}

void eEvents::Save(eSDLWriter& writer) {
  const bool running = Scene::IsPlayRunning();
  eSDLWriter::eWriteStream& out = writer.Stream();
  for (const auto& [name, state] : events_) {
    // Each block on a line of its own, the first too.
    writer << eSDLWriter::NewLine;
    writer.OpenBlock(kBlockEvent);
    WriteName(name, writer);
    // Outside a running mission the block is a bare declaration, which Load reads back as state 0.
    if (running) out.WriteInt(state);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (!running) return;
  for (const eDelayed& record : delayed_) {
    writer << eSDLWriter::NewLine;
    writer.OpenBlock(kBlockEvent);
    out.WriteIdent("delayed", -1);
    WriteName(eEventId(record.name), writer);
    out.WriteInt(record.value);
    Core::SaveDeadline(&record.due, writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

namespace {

// Made at start-up, so that it hears the first scene's set-up.
const eEvents& g_events = Events();

const eBlockBinding g_eventBlock(kBlockEvent, {[](eSDLReader& reader) { Events().Load(reader); },
                                               [](eSDLWriter& writer) { Events().Save(writer); }});

}  // namespace

}  // namespace Helper
