// The menus' media sequences: small trees of sounds and videos that the
// menu background plays for the current mission location (its background,
// intro and outro records read them from the location files). The entries
// at the top of a tree start together; an entry's children start when it
// ends: when its file ends, when its duration has passed, or at once when
// its file cannot be played. An entry with the "delay" flag starts two
// seconds after it is asked to.
//
// GUI::eMedia is the single player of these trees: it keeps the current tree
// (owned by its location, not by the player), hears the ends of the media
// manager's streams (events 112 and 114, the stream's handle in the data
// word) and fires the entries' duration timers and delayed starts. A delayed
// start travels as the event "guimediastart" carrying the entry's serial
// number, never a pointer: a start whose entry is no longer in the current
// tree (the tree was stopped or rebuilt) plays nothing.
//
// The tree file format, read at the reader's position:
//   ["name"]                          optional, read and ignored
//   {file "name" [seconds] [loop] [nofade] [delay] [narrator] {file ...}...}...
// A block that does not begin with "file" is "unexpected token"; trees are
// at most 32 levels deep ("media tree too deep"), so a hostile file cannot
// exhaust the stack. Both are errors of the reader, naming its file and
// line.
//
// The player reaches the media manager through one object a test replaces
// (eMediaCalls). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"

class eSDLReader;

namespace GUI {

class eMediaEntry {
 public:
  static constexpr uint16_t kLoop = 0x1;
  static constexpr uint16_t kNoFade = 0x2;
  static constexpr uint16_t kDelay = 0x4;
  static constexpr uint16_t kNarrator = 0x8;
  static constexpr int kMaxDepth = 32;
  static constexpr int kDelayMs = 2000;
  static constexpr float kFadeSeconds = 2.0f;
  // The media manager's channels: narration, and the interface's.
  static constexpr int32_t kNarratorChannel = 1;
  static constexpr int32_t kInterfaceChannel = 2;

  eMediaEntry();
  eMediaEntry(const eMediaEntry&) = delete;
  eMediaEntry& operator=(const eMediaEntry&) = delete;

  // The optional name, then the child blocks, appended in file order.
  void Read(eSDLReader& reader);

  // A file plays now, or two seconds later with "delay"; a grouping entry
  // (no file) starts its children.
  void Start();
  // Plays the file; a file that cannot be played finishes the entry at once.
  void StartNow();
  // The entries playing the handle stop and start their children.
  void Finish(int32_t handle);
  // Stops the entry and its children, cancelling their timers and delayed
  // starts; immediate (or "nofade") without a fade.
  void Stop(bool immediate);

  // The entry with the serial number in this tree, or null.
  eMediaEntry* FindBySerial(uint32_t serial);
  // The key of the delayed start's timed event at the player.
  intptr_t DelayKey() const { return -static_cast<intptr_t>(serial); }

  std::string file;
  int32_t duration = 0;  // seconds; 0: the entry lasts as long as its file
  int32_t handle = -1;   // the playing stream's, -1 while not playing
  uint16_t flags = 0;
  std::vector<std::unique_ptr<eMediaEntry>> children;
  const uint32_t serial;

 private:
  void ReadChildren(eSDLReader& reader, int depth);
};

// What the player asks of the media manager (Device::Media); a test
// installs a double.
class eMediaCalls {
 public:
  virtual ~eMediaCalls() = default;
  // The stream's handle, or -1 (the manager then sends 114 with -1).
  virtual int32_t Play(const std::string& name, int32_t channel, float fadeSeconds, bool loop);
  virtual void Stop(const std::string& name, float fadeSeconds);
};

class eMedia : public eEventable {
 public:
  // The program's one player, subscribed from the program's start.
  static eMedia& Get();

  // Nothing for the current tree; otherwise the current tree stops (with a
  // fade) and this one becomes current and starts. Not owned.
  static void Play(eMediaEntry* tree);
  // The current tree stops (at once when immediate) and is forgotten.
  static void Stop(bool immediate);
  static eMediaEntry* GetCurrent() { return Get().current_; }
  // The id of "guimediastart".
  static int GetStartEventId() { return Get().startEvent_; }

  // For tests: the media manager's double (null: the manager again). Not
  // owned.
  static void SetCallsForTests(eMediaCalls* calls);
  static eMediaCalls& Calls();

  // "guimediastart" starts its entry; 112 and 114 with a handle finish the
  // current tree's entries playing it.
  void HandleEvent(eEvent& event) override;
  // An entry's duration passed (the key is its handle + 1).
  void OnTimer(int key) override;

 private:
  eMedia();

  eMediaEntry* current_ = nullptr;
  int startEvent_ = 0;
};

}  // namespace GUI
