// Named functions: blocks of thread statements stored under a name in the
// "functions" block of the helper block. The "call" command starts one by
// name as a new thread that shares the caller's context (its trigger, its
// unit selection); functions take no parameters and return nothing. A
// thread of a function runs the function's own code block, so a saved game
// finds it again by the function's name.
//
// Quant step only.
#pragma once

#include <string>

#include "core/eventable.h"
#include "core/tag.h"
#include "dda/named_vector.h"
#include "mission/command_context.h"
#include "mission/helpers.h"
#include "mission/threads/thread_statement.h"

namespace Helper {

class eSearch;

class C_Function : public DDA::eServer {
 public:
  // The function's statements and its name. Commands created here get the
  // command mode 2 (a named function's placement).
  class eCode : public Thread::eBlock {
   public:
    eCode() { SetCommandMode(2); }
    // "function <name>()".
    void GetDescription(std::string& text) const override;

    eTag name;
  };

  C_Function() = default;

  const char* GetServerName() const override { return "function"; }
  // In files the code block's statements directly; in the editor the code
  // block as one unnamed property.
  void DDA_Handle() override;

  const eTag& GetNameTag() const { return code_.name; }
  // The named vector's item name and rename (lower-cased and interned).
  const std::string& GetName() const { return code_.name.GetText(); }
  void SetName(const char* name) { code_.name.InitFromCString(name); }

  // Starts the code as a new thread in a copy of the caller's context.
  void Call(const eCommandContext& context);
  // A command context (2) around the code's visit.
  void Search(eSearch& search);

  eCode& GetCode() const { return code_; }

 private:
  // Held in the function, not beside it: a search reaches the code without
  // another object to fetch. The code is edited through a function read as
  // constant, as it always was.
  mutable eCode code_;
};

class C_Functions : public eHelpers, public DDA::eNamedVector<C_Function> {
 public:
  C_Functions();
  ~C_Functions() override { Clear(); }

  const char* GetName() const override;
  // 1010 (the scene is gone): every function is deleted.
  void HandleEvent(eEvent& event) override;

  // The first function whose name is the tag, or null.
  C_Function* Find(const eTag& name);
  void Search(eSearch& search);
};
C_Functions& Functions();

}  // namespace Helper
