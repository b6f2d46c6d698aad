#include "mission/threads/functions.h"

#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "mission/helper_block.h"
#include "mission/search.h"
#include "mission/threads/thread_executer.h"

namespace Helper {

void C_Function::eCode::GetDescription(std::string& text) const { text = "function " + name.GetText() + "()"; }

void C_Function::DDA_Handle() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  if (request && (request->Mode() == DDA::eRequest::Pack || request->Mode() == DDA::eRequest::Unpack)) {
    code_.DDA_Handle();
    return;
  }
  // An input with a browse button that names no browser: the statement
  // editor opens it.
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, nullptr);
  DDA::eServer* code = &code_;
  DDA::Parameter<DDA::eServer*>("", &code, &hints);
}

void C_Function::Call(const eCommandContext& context) {
  eCommandContext started = context;
  started.code = &code_;
  Thread::Start(started);
}

void C_Function::Search(eSearch& search) {
  const eSearchContext commands(search, eSearch::ContextCommand);
  code_.Search(search);
}

C_Functions::C_Functions() {
  SetOptions(static_cast<uint8_t>(GetOptions() | OptBareNames));
  Subscribe(kEventWorldGone);
}

void C_Functions::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldGone) Clear();
}

const char* C_Functions::GetName() const { return BlockKeyword(kBlockFunctions); }

C_Function* C_Functions::Find(const eTag& name) {
  // Interned names are equal exactly when their texts are.
  const int index = FindByName(name.GetText().c_str());
  return index < 0 ? nullptr : (*this)[static_cast<size_t>(index)];
}

void C_Functions::Search(eSearch& search) {
  for (C_Function* function : *this) function->Search(search);
}

C_Functions& Functions() {
  static C_Functions functions;
  return functions;
}

namespace {
// The list exists from start-up on, subscribed before any scene runs.
const bool g_functionsReady = (Functions(), true);
const eBlockBinding g_functionsBlock(kBlockFunctions, VectorBlock(Functions()));
}  // namespace

}  // namespace Helper
