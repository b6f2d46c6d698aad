// The state of one running handler, and the stack of running contexts.
//
// A client runs a handler by building a context for the host (or a subclass
// that knows the host's reflected object) and calling Execute with the column
// its table bound for the event. Actions and evaluators find their context
// only through GetContext. Contexts nest (a "call", a handler that starts
// another); the nesting is bounded by kMaxNesting, so a script that calls
// itself ends with an error instead of overflowing the stack.
//
// The stack is per thread; a core and its hosts are used on one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "script/evaluator.h"

namespace DDA {
class eServer;
}

namespace Script {

class eHandler;

// The argument expressions of one "call", with the arguments that were in
// force where the call was made. An argument expression is evaluated in its
// caller's argument scope, so a "#N" passed on to a further call reads the
// caller's N-th argument, never the list it stands in.
struct eArgumentFrame {
  const eEvaluatorList* list = nullptr;
  std::shared_ptr<const eArgumentFrame> outer;
};
using eArguments = std::shared_ptr<const eArgumentFrame>;

class eContext {
 public:
  // Bits of the state word: the running handler's row and column, and the
  // mark of a context copied for a delayed action list.
  static constexpr uint32_t kRowMask = 0x000000ffu;
  static constexpr uint32_t kColumnMask = 0x0000ff00u;
  static constexpr int kColumnShift = 8;
  static constexpr uint32_t kDelayedCopy = 0x00010000u;
  // The column byte that means "no handler".
  static constexpr uint8_t kNoColumn = 255;
  // The deepest nesting of running contexts.
  static constexpr size_t kMaxNesting = 256;

  explicit eContext(eHandler* host = nullptr) : host(host) {}
  eContext(const eContext&) = default;
  eContext& operator=(const eContext&) = default;
  virtual ~eContext() = default;

  // The reflected object that the "dda" action sets properties on; none in
  // the base.
  virtual DDA::eServer* GetServer();

  // Runs the column's handler stack on the host's table with this context
  // current, from the top row. Nothing happens without a host or table, or
  // for a column the table does not have. The state word is restored
  // afterwards, so the running handler's row and column survive a nested run.
  void Execute(uint8_t column);
  // Execute, unless the column is kNoColumn or there is no host.
  void ExecuteIfBound(uint8_t column);

  int Row() const { return static_cast<int>(state & kRowMask); }
  int Column() const { return static_cast<int>((state & kColumnMask) >> kColumnShift); }
  void SetRow(int row) { state = (state & ~kRowMask) | (static_cast<uint32_t>(row) & kRowMask); }
  void SetColumn(int column) {
    state = (state & ~kColumnMask) | ((static_cast<uint32_t>(column) << kColumnShift) & kColumnMask);
  }

  // Null when the handler was started from outside, not by a "call".
  eArguments arguments;
  uint32_t state = 0;
  eHandler* host = nullptr;
};

// Makes the context current, saving the current one; more than kMaxNesting
// saved contexts is the fatal error "Script call nesting overflow (256 is
// maximum)".
void PushContext(eContext* context);
// Makes the last saved context current again.
void PopContext();
// The current context, or null outside every handler.
eContext* GetContext();
// The number of saved contexts.
size_t GetContextDepth();

// Pushes on construction and pops on destruction, also when an error
// propagates.
class eContextScope {
 public:
  explicit eContextScope(eContext* context) { PushContext(context); }
  ~eContextScope() { PopContext(); }
  eContextScope(const eContextScope&) = delete;
  eContextScope& operator=(const eContextScope&) = delete;
};

}  // namespace Script
