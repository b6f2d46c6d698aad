// Property forms that the selection engines, gatherers and filter terms
// share: a list of mission ids, a player, a value chosen by name from a list
// (or given as a number), a list of texts on one line and a list of tags.
// Each is shown to the editor as one text and has its own file form; each
// returns true when a set assigned it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/named_entry.h"
#include "core/tags.h"
#include "dda/param_hints.h"
#include "mission/search.h"

namespace Helper::Selection {

// The integers on one line, written when the list is not empty; reading takes
// integers while numbers follow, each remapped as an actor id of the load.
// The editor's text is the ids separated by blanks.
bool DeclareMids(const char* name, eMids& mids);

// The player list's entry: index 0 "-" (none, 255), index k + 1 the player k
// in decimal, written as a quoted string when a player is set. Reading looks
// a name up ("-" or the decimal id of a player 0 to 17, whatever the player
// count: the mission is read before the players) or takes an integer as the
// one-based index; an unknown name or an index beyond the list reads as none.
bool DeclarePlayer(const char* name, uint8_t& player);

// A value by the name of its entry in the table (names compared without
// regard to case; an unknown name reads as -1), or an integer taken as the
// value itself; written by name when `write` is set.
bool DeclareNamedValue(const char* name, int32_t& value, const Core::eNamedEntry<int32_t>* table, bool write);

// One quoted string per entry on one line, written when not empty; reading
// takes strings while strings follow.
bool DeclareStrings(const char* name, std::vector<std::string>& strings);

// The tags as quoted strings on one line, written when not empty.
bool DeclareTagList(const char* name, eTags& tags);

// Hints of a name property the editor offers from a list (a combo box of
// texts): the empty name and every zone name, the empty name and every tag
// in use, or the five kind names a "prop" term offers. Written when `write`.
DDA::eParamHints ZoneNameHints(bool write);
DDA::eParamHints TagNameHints(bool write);
DDA::eParamHints PropTagHints(bool write);
// The same for the empty name and the scene's squads, or its covers.
DDA::eParamHints SquadNameHints(bool write);
DDA::eParamHints CoverNameHints(bool write);

// The name of the player's colour, for the editor's colour markup.
std::string PlayerColourName(uint8_t player);

}  // namespace Helper::Selection
