// Reading a state machine's definition, its closing checks, and copying it
// for each actor.
//
//   {Fsm "human"                                   ; the handler, optional
//       {split 2}                                  ; parts, before any state
//       {state "stand" {tag "stand"} {to "walk"} {transit "idle"} {from "lie"}
//                      {fromTagged "up"} {split "a" "b"} {condition "move"}}
//       {start "stand"}
//       {request "move" {priority 1} {exit "stand"} {interrupt} {duration 3} {switch "hands" 1}}
//       {subset "calm" from "default" {disable clear "run"} {enable "walk"}}
//       {switch "hands" {link "stand" "stand_armed"} {split 1 "empty" "armed"}}
//       {Extension "/entity/human/more_states.txt"}
//   }
//
// A state's record is made the first time its name is mentioned anywhere
// (a state block, an exit, a transit, a from, a start, a link); one that
// no state block declares is reported by the closing checks. A block of
// this machine's keywords that means nothing where it stands is the fatal
// error "unexpected token" inside a state, request, subset or switch block;
// at the top level it leaves its arguments unread, so the reader's own
// error about the missing block end follows.
#include <string>

#include "actor/fsm.h"
#include "actor/state_names.h"
#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"

namespace Actor {

namespace {

using Fsm::eNames;
using Fsm::eRequest;
using Fsm::eState;
using Fsm::eSubset;
using Fsm::eSubsetRule;
using Fsm::eSwitch;

constexpr const char* kDefinitionSource = "eActorFSM";

eSDLKeyword* g_fsmKeywords = nullptr;
const eSDLKeyword g_fsmState(g_fsmKeywords, "state", eFsm::kKeywordState);
const eSDLKeyword g_fsmPriority(g_fsmKeywords, "priority", eFsm::kKeywordPriority);
const eSDLKeyword g_fsmTag(g_fsmKeywords, "tag", eFsm::kKeywordTag);
const eSDLKeyword g_fsmTransit(g_fsmKeywords, "transit", eFsm::kKeywordTransit);
const eSDLKeyword g_fsmTo(g_fsmKeywords, "to", eFsm::kKeywordTo);
const eSDLKeyword g_fsmFrom(g_fsmKeywords, "from", eFsm::kKeywordFrom);
const eSDLKeyword g_fsmFromTagged(g_fsmKeywords, "fromTagged", eFsm::kKeywordFromTagged);
const eSDLKeyword g_fsmExit(g_fsmKeywords, "exit", eFsm::kKeywordExit);
const eSDLKeyword g_fsmStart(g_fsmKeywords, "start", eFsm::kKeywordStart);
const eSDLKeyword g_fsmRequest(g_fsmKeywords, "request", eFsm::kKeywordRequest);
const eSDLKeyword g_fsmInterrupt(g_fsmKeywords, "interrupt", eFsm::kKeywordInterrupt);
const eSDLKeyword g_fsmDuration(g_fsmKeywords, "duration", eFsm::kKeywordDuration);
const eSDLKeyword g_fsmSubset(g_fsmKeywords, "subset", eFsm::kKeywordSubset);
const eSDLKeyword g_fsmDisable(g_fsmKeywords, "disable", eFsm::kKeywordDisable);
const eSDLKeyword g_fsmEnable(g_fsmKeywords, "enable", eFsm::kKeywordEnable);
const eSDLKeyword g_fsmSplit(g_fsmKeywords, "split", eFsm::kKeywordSplit);
const eSDLKeyword g_fsmSwitch(g_fsmKeywords, "switch", eFsm::kKeywordSwitch);
const eSDLKeyword g_fsmLink(g_fsmKeywords, "link", eFsm::kKeywordLink);
const eSDLKeyword g_fsmCondition(g_fsmKeywords, "condition", eFsm::kKeywordCondition);

[[noreturn]] void Fatal(int line, const char* message) { Error::Report(kDefinitionSource, line, message); }

eTag ReadName(eSDLReader& reader) { return eTag(reader.GetString()); }

// The strings up to the end of the block.
eNames ReadNames(eSDLReader& reader) {
  eNames names;
  while (reader.Peek(eSDLToken::String)) names.emplace_back(reader.GetString());
  return names;
}

void AddOnce(eNames& names, const eTag& name) {
  if (!Fsm::Holds(names, name)) names.push_back(name);
}

// The sub-blocks of a block: `read` is given each one's keyword with the
// reader inside it.
template <class Read>
void ReadSubBlocks(eSDLReader& reader, Read read) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    read(reader.GetKeywordId());
    reader.ExpectBlockEnd();
  }
}

}  // namespace

void eFsm::Read(int32_t phase, eSDLReader& reader) {
  switch (phase) {
    case PhaseBegin:
      ReadHeader(reader);
      return;
    case PhaseEnd:
      RunClosingChecks();
      return;
    default:
      break;
  }
  reader.PushKeywordList(g_fsmKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  ReadTopLevel(reader.GetKeywordId(), reader);
  reader.PopKeywordList();
}

void eFsm::ReadHeader(eSDLReader& reader) {
  if (!reader.Peek(eSDLToken::String)) return;
  const std::string name = reader.GetString();
  // A second definition block of the same machine may not name another.
  if (handler_) Fatal(__LINE__, "Fsm handler already declared");
  const Fsm::eHandlerRegistration* registration = Fsm::eHandlerRegistration::Find(name.c_str());
  if (!registration) Fatal(__LINE__, "Unknown Fsm handler");
  SetHandler(registration->Create());
}

void eFsm::ReadTopLevel(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kKeywordState:
      ReadState(reader);
      break;
    case kKeywordStart:
      start_ = FindOrCreateState(ReadName(reader));
      break;
    case kKeywordRequest:
      ReadRequest(reader);
      break;
    case kKeywordSubset:
      ReadSubset(reader);
      break;
    case kKeywordSplit:
      ReadSplit(reader);
      break;
    case kKeywordSwitch:
      ReadSwitch(reader);
      break;
    default:
      // No meaning here: its arguments stay unread and the block's end is
      // missing where the reader looks for it.
      break;
  }
}

void eFsm::ReadSplit(eSDLReader& reader) {
  const int32_t count = reader.GetInt();
  // Every state copies the default part names, so their number is bounded.
  if (count > kMaxParts - static_cast<int32_t>(defaultPartNames_.size())) {
    Error::Raise(kDefinitionSource, __LINE__, eFormat("SplitCount value %1% is out of range") << count);
  }
  partCount_ = count;
  static const eTag kLinked("linked");
  for (int32_t i = 0; i < count; ++i) defaultPartNames_.push_back(kLinked);
  currentPartNames_ = defaultPartNames_;
}

void eFsm::ReadState(eSDLReader& reader) {
  const int32_t index = FindOrCreateState(ReadName(reader));
  states_[static_cast<size_t>(index)].flags |= eState::FlagDeclared;
  loaded_ = true;
  // By index: a mention of a new state may move the records.
  auto self = [this, index]() -> Fsm::eStateLinks& { return MutableLinks(index); };
  ReadSubBlocks(reader, [&](int32_t keyword) {
    switch (keyword) {
      case kKeywordTag:
        self().tags.push_back(ReadName(reader));
        break;
      case kKeywordTo: {
        const int32_t to = FindOrCreateState(ReadName(reader));
        self().exits.push_back(to);
        break;
      }
      case kKeywordTransit: {
        const int32_t to = FindOrCreateState(ReadName(reader));
        states_[static_cast<size_t>(index)].transit = to;
        self().exits.push_back(to);
        break;
      }
      case kKeywordFrom: {
        const int32_t from = FindOrCreateState(ReadName(reader));
        MutableLinks(from).exits.push_back(index);
        break;
      }
      case kKeywordFromTagged: {
        eNames wanted;
        for (const eTag& name : ReadNames(reader)) AddOnce(wanted, name);
        // The states known now, this one with the tags given so far.
        for (const eState& state : states_) {
          if (Fsm::HoldsAll(state.Tags(), wanted)) MutableLinks(state.index).exits.push_back(index);
        }
        break;
      }
      case kKeywordSplit: {
        if (partCount_ < 1) Fatal(__LINE__, "SplitCount value is undefined");
        // A state named before the top-level split has no part names.
        if (self().partNames.size() < static_cast<size_t>(partCount_)) {
          Fatal(__LINE__, "split must come before the first state");
        }
        eNames parts;
        for (int32_t i = 0; i < partCount_; ++i) parts.push_back(ReadName(reader));
        self().partNames = std::move(parts);
        break;
      }
      case kKeywordCondition:
        self().conditions.push_back(ReadName(reader));
        break;
      default:
        Fatal(__LINE__, "unexpected token");
    }
  });
}

void eFsm::ReadRequest(eSDLReader& reader) {
  eRequest request;
  request.name = ReadName(reader);
  ReadSubBlocks(reader, [&](int32_t keyword) {
    switch (keyword) {
      case kKeywordPriority:
        request.priority = reader.GetInt();
        break;
      case kKeywordExit:
        request.exit = ReadName(reader);
        break;
      case kKeywordInterrupt:
        request.interrupt = 1;
        break;
      case kKeywordDuration:
        request.duration = reader.GetInt();
        break;
      case kKeywordSwitch: {
        const eTag name = ReadName(reader);
        const int32_t value = reader.GetInt();
        request.switchIndex = FindOrCreateSwitch(name);
        // 1 maps a pair's first state to its second, 0 back.
        request.switchDirection = value == 0 ? 1 : 0;
        break;
      }
      default:
        Fatal(__LINE__, "unexpected token");
    }
  });
  requests_.push_back(std::move(request));
}

void eFsm::ReadSubset(eSDLReader& reader) {
  eSubset subset;
  subset.name = ReadName(reader);
  if (!reader.Peek(eSDLToken::BlockStart) && !reader.Peek(eSDLToken::BlockEnd)) {
    if (!reader.Peek(eSDLToken::Keyword, kKeywordFrom)) Fatal(__LINE__, "from keyword expected");
    (void)reader.GetKeywordId();
    const eTag base = ReadName(reader);
    const eSubset* found = nullptr;
    for (const eSubset& earlier : subsets_) {
      if (earlier.name == base) {
        found = &earlier;
        break;
      }
    }
    if (!found) Error::Raise(kDefinitionSource, __LINE__, eFormat("subset `%1%` is undefined") << base.GetText());
    subset.rules = found->rules;
  }
  ReadSubBlocks(reader, [&](int32_t keyword) {
    eSubsetRule rule;
    switch (keyword) {
      case kKeywordDisable: {
        rule.enable = 0;
        eTags tags;
        tags.Load(reader, false);
        rule.tags.assign(tags.begin(), tags.end());
        break;
      }
      case kKeywordEnable:
        rule.enable = 1;
        rule.tags = ReadNames(reader);
        break;
      default:
        Fatal(__LINE__, "unexpected token");
    }
    subset.rules.push_back(std::move(rule));
  });
  subsets_.push_back(std::move(subset));
}

void eFsm::ReadSwitch(eSDLReader& reader) {
  const int32_t index = FindOrCreateSwitch(ReadName(reader));
  auto self = [this, index]() -> eSwitch& { return switches_[static_cast<size_t>(index)]; };
  ReadSubBlocks(reader, [&](int32_t keyword) {
    switch (keyword) {
      case kKeywordLink: {
        const int32_t first = FindOrCreateState(ReadName(reader));
        const int32_t second = FindOrCreateState(ReadName(reader));
        self().pairs.push_back({first, second});
        break;
      }
      case kKeywordSplit: {
        const int32_t part = reader.GetInt();
        const eTag from = ReadName(reader);
        const eTag to = ReadName(reader);
        if (part < 0 || part >= partCount_) Fatal(__LINE__, "Wrong part number");
        const auto p = static_cast<size_t>(part);
        // Pairs the states that differ only in that part; a state whose
        // part names do not reach the part has no part there.
        auto sameBut = [p](const eNames& a, const eNames& b) {
          if (a.size() != b.size()) return false;
          for (size_t i = 0; i < a.size(); ++i) {
            if (i != p && !(a[i] == b[i])) return false;
          }
          return true;
        };
        for (const eState& a : states_) {
          const eNames& aParts = a.PartNames();
          if (aParts.size() <= p || !(aParts[p] == from)) continue;
          for (const eState& b : states_) {
            const eNames& bParts = b.PartNames();
            if (bParts.size() <= p || !(bParts[p] == to) || !sameBut(aParts, bParts)) continue;
            self().pairs.push_back({a.index, b.index});
            break;
          }
        }
        break;
      }
      default:
        Fatal(__LINE__, "unexpected token");
    }
  });
}

int32_t eFsm::FindOrCreateState(const eTag& name) {
  const int32_t found = FindState(name);
  if (found >= 0) return found;
  eState state;
  state.index = static_cast<int32_t>(states_.size());
  state.name = name;
  OwnLinks();
  links_->emplace_back().partNames = defaultPartNames_;
  state.links = &links_->back();
  states_.push_back(std::move(state));
  return states_.back().index;
}

void eFsm::OwnLinks() {
  if (!links_) {
    links_ = std::make_shared<std::deque<Fsm::eStateLinks>>();
  } else if (links_.use_count() > 1) {
    links_ = std::make_shared<std::deque<Fsm::eStateLinks>>(*links_);
    for (eState& record : states_) record.links = &(*links_)[static_cast<size_t>(record.index)];
  }
}

Fsm::eStateLinks& eFsm::MutableLinks(int32_t state) {
  OwnLinks();
  return (*links_)[static_cast<size_t>(state)];
}

int32_t eFsm::FindOrCreateSwitch(const eTag& name) {
  for (const eSwitch& known : switches_) {
    if (known.name == name) return known.index;
  }
  eSwitch created;
  created.name = name;
  created.index = static_cast<int32_t>(switches_.size());
  switches_.push_back(std::move(created));
  return switches_.back().index;
}

// The checks warn and change nothing. "dead" and "common" need no exits,
// "boarding" no path from the start; every other state should have exits,
// exactly one of them to a state that is "dying" (a duplicated exit counts
// twice), and a path from the start over any exits.
void eFsm::RunClosingChecks() {
  static const eTag kDying("dying");
  const int32_t dead = FindState(StateNames::kDead);
  const int32_t common = FindState(StateNames::kCommon);
  const int32_t boarding = FindState(StateNames::kBoarding);
  const bool haveStart = start_ >= 0 || states_.empty();
  if (!haveStart) Error::Warning(kDefinitionSource, __LINE__, "fsm: no start state");
  // One search from the start reaches every reachable state.
  for (eState& state : states_) state.distance = -1;
  if (start_ >= 0) {
    queue_.clear();
    queue_.push_back(start_);
    states_[static_cast<size_t>(start_)].distance = 0;
    for (size_t head = 0; head < queue_.size(); ++head) {
      const eState& from = states_[static_cast<size_t>(queue_[head])];
      for (const int32_t exit : from.Exits()) {
        eState& to = states_[static_cast<size_t>(exit)];
        if (to.distance >= 0) continue;
        to.distance = from.distance + 1;
        queue_.push_back(exit);
      }
    }
  }
  for (const eState& state : states_) {
    if (!state.IsDeclared()) {
      Error::WarningFmt(kDefinitionSource, __LINE__,
                        eFormat("fsm: state \"%1%\" not exist, but referenced") << state.name.GetText());
      continue;
    }
    if (state.index != dead && state.index != common) {
      if (state.Exits().empty()) {
        Error::WarningFmt(kDefinitionSource, __LINE__,
                          eFormat("fsm: state \"%1%\" has no exit") << state.name.GetText());
      } else {
        int32_t dying = 0;
        for (const int32_t exit : state.Exits()) {
          dying += Fsm::Holds(states_[static_cast<size_t>(exit)].Tags(), kDying);
        }
        if (dying != 1) {
          Error::WarningFmt(kDefinitionSource, __LINE__,
                            eFormat("fsm: state \"%1%\" - %2% transition(s) to \"dead\"")
                                << state.name.GetText() << dying);
        }
      }
    }
    if (start_ >= 0 && state.index != boarding && state.distance < 0) {
      Error::WarningFmt(kDefinitionSource, __LINE__,
                        eFormat("fsm: state \"%1%\" - no path from \"start\"") << state.name.GetText());
    }
  }
  for (eState& state : states_) state.distance = -1;
}

tRef<eResource> eFsm::New() const { return tRef<eResource>(new eFsm(), kAdoptRef); }

eResource* eFsm::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* from = dynamic_cast<const eFsm*>(&source);
  if (!from) return this;
  loaded_ = from->loaded_;
  start_ = from->start_;
  // The links are shared, so the copied records point at them as they are.
  states_ = from->states_;
  links_ = from->links_;
  requests_ = from->requests_;
  partCount_ = from->partCount_;
  defaultPartNames_ = from->defaultPartNames_;
  currentPartNames_ = from->currentPartNames_;
  subsets_ = from->subsets_;
  switches_ = from->switches_;
  std::unique_ptr<Fsm::eHandler> handler;
  if (from->handler_) {
    const Fsm::eHandlerRegistration* registration = Fsm::eHandlerRegistration::Find(from->handler_->GetName().c_str());
    if (registration) {
      handler = registration->Create();
    } else {
      // Handlers are made by the registry, so this cannot come from data.
      Error::Warning(kDefinitionSource, __LINE__, "Unknown Fsm handler");
    }
  }
  SetHandler(std::move(handler));
  return this;
}

}  // namespace Actor
