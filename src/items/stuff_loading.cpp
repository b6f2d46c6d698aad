// Loading the stuffs: the FSM kinds first, then every definition in the
// repository's walk order. A definition deriving from a base ("from") that
// stands later in the walk loads that base first, so a base always stands
// before what derives from it. Definitions being loaded are marked: a chain
// of bases that comes back to one of them is a fatal error, never an
// unbounded recursion.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/stuff.h"
#include "items/stuff_state.h"

namespace Stuff {

namespace {

const char* const kStuffFolder = "/set/stuff/";

// A node keeps the registrar's word pointer as it is, without copying the text, so the word must
// live as long as the list, as a string literal does.
struct eKindNode {
  const char* word;
  eCreator creator;
  eKindNode* next;
};

// The head is a local static, so it is ready on first use even when a registrar in another source
// file runs earlier during static initialisation.
eKindNode*& KindList() {
  static eKindNode* head = nullptr;
  return head;
}

struct ePending {
  eTags tags;
  eResourceName path;
  bool loading = false;
};

// The list holds the references that keep the stuffs alive. Pending has entries only while Init
// runs, and its indexes serve as the definitions' handles, so it must not be reordered meanwhile.
struct eStuffState {
  std::vector<tRef<eStuff>> list;
  std::vector<ePending> pending;
  // The clones that stand in for missing stuffs, by the tags asked for.
  std::vector<std::pair<eTags, const eStuff*>> standIns;
  // A deque: the stuffs point at the records, which never move.
  std::deque<eFsmKind> fsmKinds;
  int32_t serial = 0;
};

eStuffState& State() {
  static auto* state = new eStuffState;
  return *state;
}

// Ignores case, and both words must end together: "gun" matches "GUN" but not "guns". The casts
// matter because tolower is undefined for negative char values.
bool SameWord(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The first node whose word matches makes the stuff, so of two registrations for one word the
// earlier wins. An unknown word raises an error and does not return null.
tRef<eStuff> CreateByKind(const std::string& word) {
  for (const eKindNode* node = KindList(); node; node = node->next) {
    if (SameWord(node->word, word)) {
      tRef<eStuff> stuff = node->creator();
      stuff->OnCreate();
      stuff->SetKind(eTag(word));
      return stuff;
    }
  }
  ERROR_RAISE(eFormat("Unknown stuff type"));
}

const eStuff* LoadDefinition(size_t index);

// The base a "from" pattern names: a loaded stuff, or the first pending
// definition whose tags hold the pattern, loaded now.
const eStuff* FindBase(const eTags& pattern) {
  // Loaded stuffs come first, patterns included, because a base may itself be a pattern. Among the
  // pending, only the first match is tried; if it is already being loaded, LoadDefinition raises
  // the cycle error and the search goes no further.
  if (const eStuff* base = Find(pattern, true)) return base;
  std::vector<ePending>& pending = State().pending;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].tags.ContainsAll(pattern)) return LoadDefinition(i);
  }
  return nullptr;
}

// Marks a pending definition as being loaded for as long as it lives.
class eLoadingMark {
 public:
  // Tying the mark to a scope clears it also when loading throws. It is kept by index, not by
  // reference, and the destructor checks that the index still exists.
  explicit eLoadingMark(size_t index) : index_(index) { State().pending[index_].loading = true; }
  ~eLoadingMark() {
    if (index_ < State().pending.size()) State().pending[index_].loading = false;
  }
  eLoadingMark(const eLoadingMark&) = delete;
  eLoadingMark& operator=(const eLoadingMark&) = delete;

 private:
  size_t index_;
};

const eStuff* LoadDefinition(size_t index) {
  {
    const ePending& record = State().pending[index];
    // A loaded stuff that holds all of the record's tags counts as this definition. That is how
    // Init's walk passes over a base that was already loaded early for a stuff deriving from it.
    if (const eStuff* known = Find(record.tags, true)) return known;
    if (record.loading) ERROR_RAISE(eFormat("pattern cycle: %1%") << record.tags.ToString(' '));
  }
  // The mark must stand before the file is read, since a "from" inside it can lead back here
  // through FindBase. For A from B and B from A, the second visit to A finds it marked and raises
  // the error.
  const eLoadingMark mark(index);
  const eTags tags = State().pending[index].tags;
  const eResourceName path = State().pending[index].path;

  eSDLReader reader(path);
  reader.ExpectBlockStart();
  const std::string word = reader.GetIdent(true);
  tRef<eStuff> stuff;
  if (word != "from") {
    stuff = CreateByKind(word);
  } else {
    eTags pattern;
    pattern.FromString(reader.GetString(), ' ');
    // An empty pattern names no base and ends in the same error as one that matches nothing.
    const eStuff* base = pattern.IsEmpty() ? nullptr : FindBase(pattern);
    if (!base) ERROR_RAISE(eFormat("pattern not found"));
    // The deriving definition starts as a copy of its base, and Load then reads its own values
    // over that copy. The base in the list must stay unchanged, as others may derive from it too.
    tRef<eResource> copy = const_cast<eStuff*>(base)->Instance(eResource::CopyFlag);
    stuff = tRef<eStuff>(static_cast<eStuff*>(copy.Get()));
  }
  // The presets come from the definition's own folder and must be included before Load, which
  // reads from the same reader.
  const eResourceName presets(path.GetPart(eResourceName::PartFolder) + ".presets");
  if (IO::Repository::Exists(presets)) reader.Include(presets);
  stuff->AddIdentityTags(tags);
  stuff->Load(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  // The stuff joins the list only after its whole block has been read, so Find can't return a
  // half-read one when reading throws.
  State().list.push_back(stuff);
  return stuff.Get();
}

// The walk's file name split at its dots into tags.
eTags FileNameTags(const eResourceName& name) {
  // Each non-empty piece between dots becomes a tag. For "a.b" the loop takes "a" at 0 and moves
  // start to 2; no further dot is found, so the end at 3 closes "b" and start becomes 4, which
  // ends the loop. Doubled, leading or trailing dots add nothing.
  eTags tags;
  const std::string file = name.GetPart(eResourceName::PartFileName);
  size_t start = 0;
  while (start <= file.size()) {
    const size_t dot = std::min(file.find('.', start), file.size());
    if (dot > start) tags.AddName(file.substr(start, dot - start));
    start = dot + 1;
  }
  return tags;
}

}  // namespace

namespace Detail {

int32_t NextSerial() { return State().serial++; }

}  // namespace Detail

eKindRegistrar::eKindRegistrar(const char* word, eCreator creator) {
  // Walking the links themselves, not the nodes, lets an empty list need no special case: tail
  // then points at the head. Appending keeps registration order, on which CreateByKind's choice
  // between equal words depends.
  eKindNode** tail = &KindList();
  while (*tail) tail = &(*tail)->next;
  *tail = new eKindNode{word, creator, nullptr};
}

const eFsmKind& EmptyFsmKind() {
  static const eFsmKind empty;
  return empty;
}

const eFsmKind* FindFsmKind(const eTag& name) {
  for (const eFsmKind& kind : State().fsmKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

void LoadFsm(const eResourceName& name) {
  eSDLReader reader(name, "state");
  std::string base = name.GetPart(eResourceName::PartFileName);
  // The kind is named after the file without its last extension: "rifle.fsm" gives "rifle". A name
  // without a dot is kept whole, since rfind then returns npos.
  base = base.substr(0, base.rfind('.'));
  const eTag kindName(base);
  std::deque<eFsmKind>& kinds = State().fsmKinds;
  // A kind already known is updated in place, because stuffs may point at its record. Slots the
  // file doesn't mention keep their values, and a slot given twice takes the later state.
  eFsmKind* kind = const_cast<eFsmKind*>(FindFsmKind(kindName));
  if (!kind) {
    kinds.push_back(eFsmKind{kindName, {}, {}, {}, {}, {}});
    kind = &kinds.back();
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string slot = reader.GetIdent(true);
    const eTag state(reader.GetString());
    if (slot == "forpick") {
      kind->forPick = state;
    } else if (slot == "forhold") {
      kind->forHold = state;
    } else if (slot == "formount") {
      kind->forMount = state;
    } else if (slot == "forunmount") {
      kind->forUnmount = state;
    } else if (slot == "forthrow") {
      kind->forThrow = state;
    } else {
      ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
  reader.Close();
}

void Init() {
  eStuffState& state = State();
  for (IO::Repository::eIterator it(kStuffFolder, ".fsm"); it.IsValid(); it.Next()) LoadFsm(it.GetName());
  state.pending.clear();
  for (IO::Repository::eIterator it(kStuffFolder, ""); it.IsValid(); it.Next()) {
    const eResourceName& name = it.GetName();
    // Presets are only read as includes of definitions, and the FSM files were loaded above, so
    // neither is a definition.
    if (name.GetPart(eResourceName::PartFileName) == ".presets") continue;
    if (name.GetPart(eResourceName::PartExtension) == ".fsm") continue;
    state.pending.push_back(ePending{FileNameTags(name), name});
  }
  try {
    // Loading one entry may load later ones as bases, so an entry can be done before its turn;
    // LoadDefinition then returns at once. The vector must not grow or shrink during this loop.
    for (size_t i = 0; i < state.pending.size(); ++i) LoadDefinition(i);
  } catch (...) {
    // Only the pending entries are dropped on failure. Stuffs loaded before the error stay in the
    // list until Deinit.
    state.pending.clear();
    throw;
  }
  state.pending.clear();
  // This stuff must exist because Get clones it in place of missing ones. It may be a pattern,
  // hence the true.
  eTags checker;
  checker.AddName("dummy_checker");
  if (!Find(checker, true)) ERROR_RAISE(eFormat("Stuff 'dummy_checker' missing"));
}

void Deinit() {
  eStuffState& state = State();
  state.standIns.clear();
  state.list.clear();
  state.pending.clear();
  state.serial = 0;
}

const eStuff* Find(const eTags& tags, bool includePatterns) {
  // Without this check an empty request could match any stuff. Otherwise the first in load order
  // that has at least the asked tags wins: "ammo" may return a stuff tagged "ammo rifle", so
  // callers wanting a certain one must give enough tags.
  if (tags.IsEmpty()) return nullptr;
  for (const tRef<eStuff>& stuff : State().list) {
    if (!stuff->GetIdentityTags().ContainsAll(tags)) continue;
    if (includePatterns || !stuff->IsPattern()) return stuff.Get();
  }
  return nullptr;
}

const eStuff* Get(const eTags& tags) {
  if (const eStuff* stuff = Find(tags)) return stuff;
  eStuffState& state = State();
  for (const auto& [asked, clone] : state.standIns) {
    if (asked.ContainsAll(tags) && tags.ContainsAll(asked)) return clone;
  }
  ERROR_WARNING_FMT(eFormat("Stuff '%1%' not found") << tags.ToString(' '));
  eTags checkerTags;
  checkerTags.AddName("dummy_checker");
  const eStuff* checker = Find(checkerTags, true);
  if (!checker) return nullptr;
  tRef<eResource> copy = const_cast<eStuff*>(checker)->Instance(eResource::CopyFlag);
  tRef<eStuff> clone(static_cast<eStuff*>(copy.Get()));
  // The clone takes on the asked tags as its identity, so later requests can find it in the list
  // and the warning isn't repeated for each of them. Adding it grows the list that All returns, so
  // Get must not be called while iterating over that.
  clone->SetIdentityTags(tags);
  clone->AddAllTags(tags);
  state.list.push_back(clone);
  state.standIns.emplace_back(tags, clone.Get());
  return clone.Get();
}

const eStuff* Get(const std::string& names) {
  eTags tags;
  tags.FromString(names, ' ');
  return Get(tags);
}

const std::vector<tRef<eStuff>>& All() { return State().list; }

}  // namespace Stuff
