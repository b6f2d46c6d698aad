// The parameter kinds the commands declare beyond the reflection layer's
// own handlers. Each is shown to the editor as one text, has its own form in
// the mission file, follows the get/set/pack/unpack pattern of every
// handler and returns true when a set assigned it:
//   a random value   "low high" (or the fixed value) in the editor, centre
//                    and spread in the file (eRandomParameter);
//   a mission text   the key of a localised text; the editor shows a key of
//                    the mission being edited as "$/" and the rest, and a
//                    "$/" set there becomes "mission/<mission>/"; a key with
//                    no text is warned about and kept; the file holds the
//                    key as it is (LocalStringParameter);
//   ability flags    the names of the set flags joined by blanks (the
//                    program-wide tagged-flag names);
//   a word list      an int shown and stored as the word of a string table
//                    (its index); a word not in the table reads as the
//                    declared default.
// Plus the value-list callbacks the commands' editor lists share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dda/param_hints.h"

class eRandomParameter;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eAbles;
}

namespace DDA {
class eBrowseItems;
}

namespace Helper {

// A property shown as one text with a file form of its own.
struct eTextForm {
  std::function<std::string()> toText;
  std::function<void(const std::string&)> fromText;
  std::function<void(eSDLReader&)> read;
  std::function<void(eSDLWriter&)> write;
};
bool DeclareTextForm(const char* name, bool write, const eTextForm& form, DDA::eParamHints hints = {});

// The text between double quotes, as the editor texts show names.
std::string Quoted(const std::string& text);

// A random value, written when `write`.
bool RandomParameter(const char* name, eRandomParameter& value, bool write);

// The key of a localised text, written when not empty.
bool LocalStringParameter(const char* name, std::string& key);
// The key as the editor shows it, and the key a text set there stands for,
// for the mission being edited.
std::string LocalStringShown(const std::string& key);
std::string LocalStringStored(const std::string& text);

// The names of the set actor flags in number order, joined by blanks.
std::string TaggedFlagsText(const Actor::eAbles& flags);
// Sets exactly the actor flags the blank-separated names give. A name
// nobody registered yet is registered, so that no flag a mission names is
// lost; once all 32 numbers are taken it is skipped with a warning (mission
// data never ends the program).
void TaggedFlagsFromText(Actor::eAbles& flags, const std::string& text);
// Actor flags (a flag-set editor of the registered names), written when any
// flag is set.
bool AbilityFlagsParameter(const char* name, Actor::eAbles& flags);

// An int shown as the word of the table at its index (a drop-down), written
// as that word when `write`; a word not in the table, or a number outside
// it, reads as `unknown`.
bool WordListParameter(const char* name, int32_t& value, const char* const* table, bool write, int32_t unknown);

// Hints of a text chosen from a callback's list (list mode 1), written when
// `write`.
DDA::eParamHints ListedHints(DDA::eListCallback callback, bool write);
// Hints of a value chosen with a browser dialog, written when `write`.
DDA::eParamHints BrowserHints(const char* browser, bool write);

// Value lists: an empty entry, then the names (the cover base's skip covers
// without a name).
void ListCoverNames(DDA::eBrowseItems& list, intptr_t, int);
void ListUnmaskingProfiles(DDA::eBrowseItems& list, intptr_t, int);
void ListSquadNames(DDA::eBrowseItems& list, intptr_t, int);
void ListInterfaceActions(DDA::eBrowseItems& list, intptr_t, int);
void ListTalkPhrases(DDA::eBrowseItems& list, intptr_t, int);
void ListZoneNames(DDA::eBrowseItems& list, intptr_t, int);
void ListTaskNames(DDA::eBrowseItems& list, intptr_t, int);
void ListFunctionNames(DDA::eBrowseItems& list, intptr_t, int);
void ListCameraPathNames(DDA::eBrowseItems& list, intptr_t, int);
void ListKnownTags(DDA::eBrowseItems& list, intptr_t, int);

}  // namespace Helper
