/*
 * Parses trees of media entries and plays one tree at a time, each entry's end starting its
 * children. Starting an entry either plays it or posts a timed event that leads back to StartNow.
 * Ends arrive as stream events or as duration timers, and both run Finish from the root of the
 * current tree, which looks for the entries holding that handle. The player keeps only a bare
 * pointer to the tree, so its owner must stop it before destroying it.
 */
#include "menu/media.h"

#include <cctype>

#include "core/error.h"
#include "device/sound/media_manager.h"
#include "gamecontrol/interface_events.h"
#include "io/sdl_reader.h"

namespace GUI {

namespace {

// Starts at 1 because HandleEvent ignores a start whose data is 0 or less, and DelayKey needs a
// negative number.
uint32_t g_nextMediaSerial = 1;
eMediaCalls* g_mediaCalls = nullptr;

// Lower case, '/' separators.
std::string NormalizedMediaName(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Made with the program, so that it hears every stream's end from the start.
const bool g_mediaPlayerMade = (eMedia::Get(), true);

}  // namespace

// --- eMediaEntry -----------------------------------------------------------------------------

eMediaEntry::eMediaEntry() : serial(g_nextMediaSerial++) {}

void eMediaEntry::Read(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) (void)reader.GetString();
  ReadChildren(reader, 0);
}

// The depth counts the blocks around this one: top blocks are read at 0, the deepest allowed at
// 31, and a block opened at 32 is refused before anything in it is read. Flag words may come in
// any order, and unknown ones are skipped.
void eMediaEntry::ReadChildren(eSDLReader& reader, int depth) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (depth >= kMaxDepth) ERROR_REPORT("media tree too deep");
    if (!reader.Peek(eSDLToken::Ident) || reader.GetIdent(true) != "file") ERROR_REPORT("unexpected token");
    auto child = std::make_unique<eMediaEntry>();
    child->file = reader.GetString();
    if (reader.Peek(eSDLToken::Int)) child->duration = reader.GetInt();
    while (reader.Peek(eSDLToken::Ident)) {
      const std::string word = reader.GetIdent(true);
      if (word == "loop") {
        child->flags |= kLoop;
      } else if (word == "nofade") {
        child->flags |= kNoFade;
      } else if (word == "delay") {
        child->flags |= kDelay;
      } else if (word == "narrator") {
        child->flags |= kNarrator;
      }
    }
    child->ReadChildren(reader, depth + 1);
    reader.ExpectBlockEnd();
    // Appended only once its block has closed, so a block that fails halfway leaves no partial
    // entry in the tree.
    children.push_back(std::move(child));
  }
}

void eMediaEntry::Start() {
  if (file.empty()) {
    for (const std::unique_ptr<eMediaEntry>& child : children) child->Start();
    return;
  }
  if ((flags & kDelay) == 0) {
    StartNow();
    return;
  }
  auto* start = new eEvent();
  start->id = eMedia::GetStartEventId();
  start->data = static_cast<intptr_t>(serial);
  // Delayed starts use negative keys and durations positive ones, so they cannot clash: serial 5
  // waits under -5, while a stream with handle 4 is timed under 5.
  eMedia::Get().SetTimedEvent(start, kDelayMs, DelayKey());
}

void eMediaEntry::StartNow() {
  const int32_t channel = (flags & kNarrator) ? kNarratorChannel : kInterfaceChannel;
  const float fade = (flags & kNoFade) ? 0.0f : kFadeSeconds;
  handle = eMedia::Calls().Play(NormalizedMediaName(file), channel, fade, (flags & kLoop) != 0);
  if (handle >= 0) {
    if (duration != 0) eMedia::Get().SetTimer(handle + 1, duration * 1000);
    return;
  }
  // The handle is negative here and equals the argument, so Finish matches this entry itself and
  // starts its children without waiting for an event.
  Finish(handle);
}

void eMediaEntry::Finish(int32_t playing) {
  if (handle == playing) {
    // Stop cancels the duration timer and resets the handle before the children start, so a later
    // event for the same stream no longer matches this entry.
    Stop(false);
    for (const std::unique_ptr<eMediaEntry>& child : children) child->Start();
    return;
  }
  for (const std::unique_ptr<eMediaEntry>& child : children) child->Finish(playing);
}

void eMediaEntry::Stop(bool immediate) {
  // A waiting entry has no handle yet: its pending start goes all the same.
  if (flags & kDelay) eMedia::Get().KillTimer(DelayKey());
  if (handle >= 0) {
    if (duration != 0) eMedia::Get().KillTimer(handle + 1);
    const float fade = ((flags & kNoFade) || immediate) ? 0.0f : kFadeSeconds;
    eMedia::Calls().Stop(NormalizedMediaName(file), fade);
    handle = -1;
  }
  for (const std::unique_ptr<eMediaEntry>& child : children) child->Stop(immediate);
}

eMediaEntry* eMediaEntry::FindBySerial(uint32_t wanted) {
  if (serial == wanted) return this;
  for (const std::unique_ptr<eMediaEntry>& child : children) {
    if (eMediaEntry* found = child->FindBySerial(wanted)) return found;
  }
  return nullptr;
}

// --- eMediaCalls ------------------------------------------------------------------------------

int32_t eMediaCalls::Play(const std::string& name, int32_t channel, float fadeSeconds, bool loop) {
  return Device::Media::Play(name, channel, fadeSeconds, loop);
}

void eMediaCalls::Stop(const std::string& name, float fadeSeconds) { Device::Media::Stop(name, fadeSeconds); }

// --- eMedia -----------------------------------------------------------------------------------

eMedia::eMedia() : startEvent_(eEvent::Register("guimediastart")) {
  Subscribe(GameControl::kEventMediaEnded);
  Subscribe(GameControl::kEventMediaStopped);
}

eMedia& eMedia::Get() {
  // Never destroyed: the event tables it is subscribed in may go first at exit.
  static eMedia* player = new eMedia();
  return *player;
}

void eMedia::SetCallsForTests(eMediaCalls* calls) { g_mediaCalls = calls; }

eMediaCalls& eMedia::Calls() {
  static eMediaCalls real;
  return g_mediaCalls ? *g_mediaCalls : real;
}

void eMedia::Play(eMediaEntry* tree) {
  eMedia& player = Get();
  if (tree == player.current_) return;
  if (player.current_) player.current_->Stop(false);
  player.current_ = tree;
  if (tree) tree->Start();
}

void eMedia::Stop(bool immediate) {
  eMedia& player = Get();
  eMediaEntry* tree = player.current_;
  if (!tree) return;
  // Forgotten before it is stopped, so that stream ends caused by the stop find no current tree
  // and start no children.
  player.current_ = nullptr;
  tree->Stop(immediate);
}

void eMedia::HandleEvent(eEvent& event) {
  if (event.id == startEvent_) {
    if (!current_ || event.data <= 0) return;
    if (eMediaEntry* entry = current_->FindBySerial(static_cast<uint32_t>(event.data))) entry->StartNow();
    return;
  }
  // A handle of -1 must not reach Finish: it would match the idle root, whose own handle is -1,
  // and start the whole tree again.
  if ((event.id == GameControl::kEventMediaEnded || event.id == GameControl::kEventMediaStopped) && event.data >= 0 &&
      current_) {
    current_->Finish(static_cast<int32_t>(event.data));
    return;
  }
  eEventable::HandleEvent(event);
}

void eMedia::OnTimer(int key) {
  // Undoes the + 1 of the timer key: handle 7 with a duration of 3 is timed under key 8 for 3000
  // ms, then finishes handle 7.
  if (current_) current_->Finish(key - 1);
}

}  // namespace GUI
