// Localised text: every text the user sees is looked up by key in one table,
// filled from the language files ".lng" below "/interface/text/". Whichever
// files the repository presents there (language packs, mods) decide the
// language. A missing text shows as its key, so a missing translation never
// breaks the interface:
//
//   label->SetText(Core::GetText("menu/start"));
//
// Keys are lower-case paths: the file's place below "/interface/text/", its
// base name (unless it begins with '#'), the groups and the entry name, e.g.
// "menu/title" for the entry "Title" of "menu.lng".
//
// The table lives with the io area because it is read through the data-file
// reader. It has no lock: loading and look-ups run on the main thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

class eSDLReader;

namespace Core {

// Reads every language file into the table (later files override earlier
// ones for the same key; keys are never removed), then has the actor talk
// table reloaded.
void LoadTexts();
// Empties the table, then LoadTexts: what the files hold and nothing else,
// so that entries added since the last save are gone too.
void ReloadTexts();
// The entries of the blocks that follow, with keys below the prefix. Names
// holding '/' give keys of several parts, the empty ones dropped ("a//b" is
// "a/b"), so that a saved file reads back to the same keys.
void ReadTextBlock(eSDLReader& reader, const std::string& prefix);

// The text of a key (compared without regard to case), "" for an empty text,
// or null. The pointer stays valid until the next load.
const char* FindText(const char* key);
// The text of a key, the key itself when there is none, "" for a null key.
const char* GetText(const char* key);

// The program's name as the user reads it: the texts of "product_name" and
// "editor_name" joined by a blank.
std::string GetProgramName();

// Sets the text of a key (lower-cased), adding the entry when it is missing.
// Pointers from FindText to that key's old text become invalid.
void SetText(const std::string& key, const std::string& text);
// Removes the entry of a key (compared without regard to case); false when
// there was none.
bool EraseText(const std::string& key);
// The keys that begin with the prefix (lower-case), in the table's order.
std::vector<std::string> TextKeys(const std::string& prefix);

// The date and time of t in the local time zone, filled into the text
// "time/format" (1 year, 2 month name from "time/month", 3 day, 4 hour,
// 5 minute, 6 second); without month names the C library's fixed form
// "Fri Mar  2 09:05:07 2007". A list of other than twelve names in
// "time/month" is a fatal error.
std::string TimeToText(const time_t* t);

// The language file that holds the texts below a key prefix for the editor:
// the key tree's "editor/text_path" followed by the name, as a resource name
// without a trailing '/', then ".lng".
std::string TextFilePath(const std::string& name);
// Writes every text whose key begins with the prefix to TextFilePath(prefix),
// in groups, so that reading it back gives the same keys.
void SaveTexts(const char* prefix);

// For tests: empties the table and the month names.
void ResetTextsForTests();

}  // namespace Core
