// The progress of a level load or save, which the loading screen shows. A
// load or save opens it with Begin and closes it with End; nested pairs (a
// load that saves a backup, a mission read inside a level load) count as
// one, so the screen sees one begin (event 1044) and one end (event 1045).
// Every step of the work reports an amount with a text through Advance
// (event 1043, whose data points at the text as a std::string); Estimate
// sets the expected total from a scene file before it is read.
//
// Program-wide, idle at start and after every outermost End. Main thread.
#pragma once

#include <cstdint>
#include <string>

class eResourceName;
class eSDLReader;

namespace Scene::LoadProgress {

inline constexpr int kEventAdvanced = 1043;
inline constexpr int kEventBegins = 1044;
inline constexpr int kEventEnds = 1045;

enum eKind : int32_t { Idle = 0, Loading = 1, Saving = 2 };

// The record: the kind, the open Begin calls, the expected and reported
// work and their ratio.
struct eRecord {
  int32_t kind = Idle;
  int32_t nesting = 0;
  float total = 0.0f;
  float done = 0.0f;
  float fraction = 0.0f;
};

// The outermost call resets the record, stores the kind and sends event
// 1044; every call opens one level. The new nesting.
int32_t Begin(int32_t kind);
int32_t BeginLoad();
int32_t BeginSave();
// Closes one level; the outermost resets the record and sends event 1045.
void End();
// Inside a Begin/End pair: done += amount, the fraction follows and event
// 1043 carries the text; outside, nothing.
void Advance(const std::string& text, float amount);
// Adds to the expected total (inside a Begin/End pair).
void AddTotal(float amount);
// Adds 2.3 to the total for every entity or human block of the scene file:
// what reading, spawning and showing one entity costs together.
void Estimate(const eResourceName& file);
// The same over a reader that stands before the file's outer block.
void Estimate(eSDLReader& reader);

const eRecord& GetRecord();
// The number of Advance calls that counted, program-wide.
int32_t GetStepCount();

}  // namespace Scene::LoadProgress
