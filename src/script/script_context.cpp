/*
 * Keeps, for each thread, the current context and a stack of the ones it displaced, and starts
 * handlers on top of them. Execute saves the state word, pushes the context and hands the column
 * to the host's table, which overwrites row and column as it runs bindings. On leaving, the
 * context is popped first and its state word restored second.
 */
#include "script/script_context.h"

#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "script/function_table.h"
#include "script/handler.h"

namespace Script {

namespace {

thread_local eContext* g_current = nullptr;
thread_local std::vector<eContext*> g_saved;

// Restores a context's state word when a nested run ends.
class eStateScope {
 public:
  explicit eStateScope(eContext& context) : context_(context), saved_(context.state) {}
  ~eStateScope() { context_.state = saved_; }
  eStateScope(const eStateScope&) = delete;
  eStateScope& operator=(const eStateScope&) = delete;

 private:
  eContext& context_;
  uint32_t saved_;
};

}  // namespace

DDA::eServer* eContext::GetServer() { return nullptr; }

void eContext::Execute(uint8_t column) {
  if (!host || !host->GetTable()) return;
  eStateScope state(*this);
  eContextScope current(this);
  host->GetTable()->ExecuteTop(column);
}

void eContext::ExecuteIfBound(uint8_t column) {
  if (column == kNoColumn || !host) return;
  Execute(column);
}

void PushContext(eContext* context) {
  // Checked before either variable changes, so a refused push leaves nothing to pop.
  if (g_saved.size() >= eContext::kMaxNesting) {
    ERROR_RAISE(eFormat("Script call nesting overflow (%d is maximum)") << static_cast<int>(eContext::kMaxNesting));
  }
  g_saved.push_back(g_current);
  g_current = context;
}

void PopContext() {
  if (g_saved.empty()) return;
  g_current = g_saved.back();
  g_saved.pop_back();
}

eContext* GetContext() { return g_current; }

size_t GetContextDepth() { return g_saved.size(); }

}  // namespace Script
