/*
 * Reads named speech entries from a set file and picks one line of an entry to be said. Entries
 * stand in a vector in the order they were first named, beside a hash map from name to position,
 * and the two change together. Loading clears both, then walks nested blocks and looks the entry
 * up again for each part, which is how repeated names merge. ChoosePhrase only reads an entry.
 * Pointers from FindTalk lead into the vector and last only until the table is loaded, extended or
 * cleared.
 */
#include "actor/talk_table.h"

#include <unordered_map>

#include "core/error.h"
#include "core/random.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"

namespace {

enum : int32_t { kPhrase = 55, kLanguage = 56, kFreq = 57, kText = 58, kTextDbg = 59, kSound = 60, kVoice = 61 };

eSDLKeyword* g_talkKeywords = nullptr;
const eSDLKeyword g_talkPhrase(g_talkKeywords, "phrase", kPhrase);
const eSDLKeyword g_talkLanguage(g_talkKeywords, "language", kLanguage);
const eSDLKeyword g_talkFreq(g_talkKeywords, "freq", kFreq);
const eSDLKeyword g_talkText(g_talkKeywords, "text", kText);
const eSDLKeyword g_talkTextDbg(g_talkKeywords, "text_dbg", kTextDbg);
const eSDLKeyword g_talkSound(g_talkKeywords, "sound", kSound);
const eSDLKeyword g_talkVoice(g_talkKeywords, "voice", kVoice);

// Entries in table order, and where each name stands.
std::vector<Actor::eTalk> g_talks;
// Positions are kept rather than pointers, because the vector may move its entries when it grows.
std::unordered_map<std::string, size_t> g_talkIndex;

[[noreturn]] void TalkTableUnexpected(int line) { Error::Report("eActorTalkExtender", line, "unexpected token"); }

// One `phrase` block's inner blocks; the language it names.
eTag ReadTalkPhrase(eSDLReader& reader, Actor::eTalkPhrase& phrase) {
  // Stays a default tag when the block names no language; the phrase is then filed under that tag.
  eTag language;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (!reader.Peek(eSDLToken::Keyword)) TalkTableUnexpected(__LINE__);
    switch (reader.GetKeywordId()) {
      case kLanguage:
        language = eTag(reader.GetString());
        break;
      case kText:
        phrase.text = reader.GetString();
        break;
      case kTextDbg:
        phrase.text_dbg = reader.GetString();
        break;
      case kSound:
        phrase.sound = reader.GetString();
        break;
      case kVoice:
        phrase.voice = reader.GetInt();
        break;
      default:
        TalkTableUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
  return language;
}

// Finds or creates the entry. The reference holds only until the next new name, so callers use it
// at once and do not keep it.
Actor::eTalk& EntryOf(const eTag& name) {
  const auto found = g_talkIndex.find(name.GetText());
  if (found != g_talkIndex.end()) return g_talks[found->second];
  // The size is taken before the entry is appended, so it is the position the new entry will have:
  // 0 for the first.
  g_talkIndex.emplace(name.GetText(), g_talks.size());
  g_talks.emplace_back();
  g_talks.back().name = name;
  return g_talks.back();
}

void AddPhrase(Actor::eTalk& talk, const eTag& language, Actor::eTalkPhrase&& phrase) {
  for (Actor::eTalk::eLanguage& list : talk.languages) {
    if (list.name == language) {
      list.phrases.push_back(std::move(phrase));
      return;
    }
  }
  talk.languages.push_back({language, {}});
  talk.languages.back().phrases.push_back(std::move(phrase));
}

}  // namespace

namespace Actor {

const eTalk::eLanguage* eTalk::FindLanguage(const eTag& language) const {
  for (const eLanguage& list : languages) {
    if (list.name == language) return &list;
  }
  return nullptr;
}

void ClearTalkTable() {
  g_talks.clear();
  g_talkIndex.clear();
}

void LoadTalkTable() {
  ClearTalkTable();
  const eResourceName name("/set/talk.set");
  if (!IO::Repository::Exists(name)) return;
  eSDLReader reader(name, "talks");
  LoadTalkEntries(reader);
  reader.Close();
}

void LoadTalkEntries(eSDLReader& reader) {
  reader.PushKeywordList(g_talkKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (!reader.Peek(eSDLToken::Ident) || reader.GetIdent(true) != "talk") TalkTableUnexpected(__LINE__);
    // The entry is found again by name after each phrase: a new entry may
    // move the others.
    const eTag name(reader.GetString());
    // Creates the entry even if no inner block follows; it then has no languages and keeps the
    // default frequency of 1.
    EntryOf(name);
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      if (!reader.Peek(eSDLToken::Keyword)) TalkTableUnexpected(__LINE__);
      switch (reader.GetKeywordId()) {
        case kFreq:
          // A later block of the same name overwrites the frequency only if it gives one, while
          // its phrases are added to those already there.
          EntryOf(name).freq = reader.GetFloat();
          break;
        case kPhrase: {
          eTalkPhrase phrase;
          const eTag language = ReadTalkPhrase(reader, phrase);
          AddPhrase(EntryOf(name), language, std::move(phrase));
          break;
        }
        default:
          TalkTableUnexpected(__LINE__);
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

const eTalk* FindTalk(const std::string& name) {
  const auto found = g_talkIndex.find(eTag(name).GetText());
  return found == g_talkIndex.end() ? nullptr : &g_talks[found->second];
}

std::vector<std::string> ListTalkNames() {
  std::vector<std::string> names;
  names.reserve(g_talks.size());
  for (const eTalk& talk : g_talks) names.push_back(talk.name.GetText());
  return names;
}

// Passes over the lines three times: for the largest voice number, for the count of the wanted
// voice, and to reach the drawn line. The frequency roll is made before anything is looked up, and
// the second draw only when a line matches, so reordering these checks would shift the generator's
// later results.
const eTalkPhrase* ChoosePhrase(const eTalk& talk, const eTag& language, int32_t voiceVariant) {
  if (Core::RandomUnit() > talk.freq) return nullptr;
  const eTalk::eLanguage* list = talk.FindLanguage(language);
  if (!list) return nullptr;
  int32_t voices = 0;
  // A line without a voice number keeps -1, so it neither raises the maximum nor matches a wanted
  // voice, which is at least 1.
  for (const eTalkPhrase& phrase : list->phrases) voices = phrase.voice > voices ? phrase.voice : voices;
  if (voices <= 0) return nullptr;
  // A variant is never negative after the refresh; before it (-1) the
  // remainder is taken of its magnitude so that the voice stays in range.
  const int32_t variant = voiceVariant < 0 ? -voiceVariant : voiceVariant;
  // With three voices, variant 4 gives 4 % 3 + 1 = 2, and -1 is first turned into 1 and also gives
  // 2.
  const int32_t wanted = variant % voices + 1;
  uint32_t count = 0;
  for (const eTalkPhrase& phrase : list->phrases) count += phrase.voice == wanted ? 1u : 0u;
  // Voice numbers may have gaps: with only 1 and 3 present, variant 1 wants voice 2 and nothing is
  // said. The return also keeps the modulo below from dividing by zero.
  if (count == 0) return nullptr;
  uint32_t pick = Core::Random() % count;
  for (const eTalkPhrase& phrase : list->phrases) {
    if (phrase.voice != wanted) continue;
    // Counts down over matching lines only: a pick of 1 passes the first match and returns the
    // second.
    if (pick == 0) return &phrase;
    --pick;
  }
  return nullptr;
}

}  // namespace Actor
