// The talk table of "/set/talk.set": every phrase a unit may say, by
// name, each with the chance it is said when asked for and its lines by
// language (the talker type that says them: a breed's voice or
// nationality), every line with its text, debug text, sound and voice
// number.
//
//   {talks
//     {talk "selection" {freq 0.5}
//       {phrase {language "german"} {text "jawohl"} {sound "voice/g1_yes"} {voice 1}}}}
//
// Two entries of one name merge; the later frequency wins. The table is
// filled when the localised texts load and read on the quant step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"

class eSDLReader;

namespace Actor {

struct eTalkPhrase {
  std::string text;
  std::string text_dbg;
  std::string sound;
  int32_t voice = -1;
};

struct eTalk {
  // The phrases of one language, in file order.
  struct eLanguage {
    eTag name;
    std::vector<eTalkPhrase> phrases;
  };

  eTag name;
  float freq = 1.0f;
  // In the order the languages first appear.
  std::vector<eLanguage> languages;

  const eLanguage* FindLanguage(const eTag& language) const;
};

// Empties the table and reads "/set/talk.set" (signature "talks"); a file
// that is missing leaves the table empty.
void LoadTalkTable();
// The entries of the blocks at the reader's position, added to the table
// (the reader inside the file's outer block).
void LoadTalkEntries(eSDLReader& reader);
void ClearTalkTable();

// The entry of the name (lower-cased), or null.
const eTalk* FindTalk(const std::string& name);
// The names of every entry, once each, in table order.
std::vector<std::string> ListTalkNames();

// The line the talker says for the entry: the frequency roll, then the
// wanted voice (the variant modulo the largest voice number, plus one)
// drawn among the lines of that voice. Draws from the current generator;
// null when nothing is said.
const eTalkPhrase* ChoosePhrase(const eTalk& talk, const eTag& language, int32_t voiceVariant);

}  // namespace Actor
