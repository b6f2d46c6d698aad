// The unit selection rule that commands, condition terms, "select"
// statements and AI orders hold to say which units they act on.
//
// A selector has a source: the standard engine (a fixed set of criteria),
// the advanced engine (groups of gatherers and filters, a sort, an amount),
// the unit or squad that reached the waypoint whose command runs, or the
// selection of the enclosing selector of the command context. Only the two
// engine sources own an engine; changing the source discards it.
//
// An owner constructs the selector, calls Init or InitFromCommand (the
// domain and the default source it asks for), then reads it from its block.
// The source is written only when it differs from the owner's default, and
// the engine's properties follow at the same level, so a selector left as
// its owner initialised it leaves no trace.
//
// SelectActors and SelectEntities hand out lists from a stack, one list per
// nesting depth: the list a caller holds stays as it is while anything it
// runs selects again, and is given back when the held list goes. The lists
// keep their storage between runs.
//
// Quant step (or the editor's main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dda/server.h"
#include "mission/selection/selection_engine.h"

class eTextBuilder;

namespace Helper {

class eCommand;
class eSearch;
class eSelector;
struct eCommandContext;

enum eSelectorSource : int32_t {
  SourceNone = 0,
  SourceStandart = 1,
  SourceAdvanced = 2,
  SourceWaypoint = 3,
  SourceCurrent = 4,
};

// Which kind of commands a selector serves: game entities or actors.
enum eSelectorDomain : int32_t { DomainEntities = 1, DomainActors = 2 };

namespace Selection {

// A list handed out by SelectActors or SelectEntities: read it like a const
// list; its depth of the stack is free again when it goes. Move-only.
class eHeldSelection {
 public:
  eHeldSelection(eHeldSelection&& other) noexcept;
  eHeldSelection& operator=(eHeldSelection&&) = delete;
  eHeldSelection(const eHeldSelection&) = delete;
  eHeldSelection& operator=(const eHeldSelection&) = delete;
  ~eHeldSelection();

  const eSelectionList& List() const { return *list_; }
  operator const eSelectionList&() const { return *list_; }  // NOLINT: reads as the list
  eSelectionList::const_iterator begin() const { return list_->begin(); }
  eSelectionList::const_iterator end() const { return list_->end(); }
  size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }
  eGameEntity* operator[](size_t index) const { return (*list_)[index]; }

 private:
  friend class Helper::eSelector;
  eHeldSelection(int32_t stack, size_t depth);

  int32_t stack_ = 0;
  size_t depth_ = 0;
  eSelectionList* list_ = nullptr;
};

}  // namespace Selection

class eSelector : public DDA::eServer {
 public:
  // Bits of the offered sources: bit n for source n.
  static constexpr uint8_t OfferedDefault = (1u << SourceStandart) | (1u << SourceAdvanced);
  // A chain of "current" sources ends at this depth with a warning.
  static constexpr int kMaxCurrentDepth = 8;

  eSelector();
  ~eSelector() override;
  eSelector(const eSelector&) = delete;
  eSelector& operator=(const eSelector&) = delete;

  const char* GetServerName() const override { return "selector"; }
  // "source" (written when it differs from the requested one; a new value
  // switches the engine at once), then the engine's properties.
  void DDA_Handle() override;
  void GetText(SharedBuffer& text, DDA::eOperation* operation) override;

  // Stores the requested source and the domain, then switches to the source.
  void Init(int32_t domain, int32_t source);
  // The domain from the command's kind, the default source from its
  // placement (a waypoint's block: "waypoint", which is then offered; a
  // function's code: "current"; else "standart"). Nothing for null.
  void InitFromCommand(const eCommand* command);
  // Offers the source to the editor besides those offered already (the
  // "current" source of a command wrapped in a statement). The offered set
  // is not saved.
  void Offer(int32_t source);
  // A different source discards the engine and, for an engine source within
  // a known domain, makes a new empty one.
  void SetSource(int32_t source);
  void DestroyEngine();

  // Whether the selector holds nothing its owner must write: its source is
  // the requested one and is no engine source, or its engine is empty.
  bool IsDefault() const;

  // Appends what the rule selects to `out`.
  void Select(const eCommandContext* context, Selection::eSelectionList& out, bool actorsOnly) const;
  // The actors or entities selected, in a list of the depth in use.
  Selection::eHeldSelection SelectActors(const eCommandContext* context) const;
  Selection::eHeldSelection SelectEntities(const eCommandContext* context) const;

  // "[W]", "[C]" or "[" the engine's words "]".
  void Describe(eTextBuilder& builder) const;
  void GetText(std::string& text) const;
  // A new selector of the same domain and requested source with this one's
  // properties; the caller owns it.
  std::unique_ptr<eSelector> Clone();
  // The engine's references.
  void VisitNames(eSearch& search);

  int32_t GetSource() const { return source_; }
  int32_t GetRequestedSource() const { return requested_; }
  int32_t GetDomain() const { return domain_; }
  uint8_t GetOfferedSources() const { return offered_; }
  Selection::eEngine* GetEngine() const { return engine_; }

 private:
  // A free list of the stack (0 actors, 1 entities), made when every depth
  // is held.
  static Selection::eHeldSelection TakeList(int32_t which);

  uint8_t offered_ = OfferedDefault;
  Selection::eEngine* engine_ = nullptr;
  int32_t domain_ = 0;
  int32_t source_ = SourceNone;
  int32_t requested_ = SourceNone;
};

}  // namespace Helper
