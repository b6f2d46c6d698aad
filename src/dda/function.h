// Reflected functions: besides properties, a reflected object can declare
// named operations with typed arguments and an optional result in its
// DDA_Handle ("TargetAltitude" of an aircraft chassis, "Gear" of a vehicle
// chassis). They are found by path like properties
// ("chassis/airborne/TargetAltitude", names compared byte for byte), described
// to the editor as a list of arguments, called with argument values, and
// executed from stored function objects.
//
// A function is declared in this shape:
//
//   if (DDA::BeginGroup("chassis")) {
//     switch (DDA::DeclareFunction("Gear", &typeid(int))) {
//       case DDA::FunctionDescribe:
//       case DDA::FunctionCall: {
//         int gear = gear_;                        // the value a describe shows
//         DDA::Parameter<int>("gear", &gear);      // every argument, in order
//         if (DDA::EndFunction()) DDA::FunctionResult()->Set<int>(SetGear(gear));
//         break;
//       }
//       case DDA::FunctionExecute:                 // a stored function object
//         SetGear(DDA::FunctionObject<eGearFunction>()->gear);
//         break;
//     }
//     DDA::EndGroup();
//   }
//
// Describing, calling and executing all run that code; the request decides
// what the argument declarations do: a describe lists them (with their
// values, hints and display texts) and never performs the call, a call sets
// each from the caller's argument listing, and an execute declares none and
// takes the values from the function object.
//
// A function object (eFunction) names one registered function and carries
// its arguments as properties. Mission commands and editor dialogs keep them,
// store them in data files (the quoted registered name followed by the
// argument blocks) and execute them on a target.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "dda/param_hints.h"
#include "dda/path.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value.h"

class SharedBuffer;
class eSDLReader;
class eSDLWriter;

namespace DDA {

class eFunction;

// ---------------------------------------------------------------------------
// Requests

// The answers of DeclareFunction.
enum eFunctionAnswer : int {
  FunctionNone = 0,      // the request has no business with this function
  FunctionDescribe = 1,  // declare the arguments, then EndFunction
  FunctionCall = 2,      // declare the arguments; perform when EndFunction answers true
  FunctionExecute = 3,   // perform with the fields of FunctionObject()
};

using ePathSet = std::set<ePath, ePathLess>;

// A request that concerns functions. Its argument declarations answer a
// request of their own (`arguments`), which is current between
// DeclareFunction and EndFunction: a listing with display texts (describe)
// or the application of the argument listing (call).
class eFunctionRequest : public eRequest {
 public:
  enum eMode : uint32_t {
    Describe = 0x906,       // the arguments of the function the path names
    Call = 0x907,           // call the function the path names
    ListFunctions = 0xC01,  // every declared function adds its path
    Execute = 0x1107,       // execute `object`, found by its registered name
    DescribeArguments = eRequest::List | eRequest::WantText,
    CallArguments = eRequest::Apply,
  };

  // Pushed at once, like every request.
  eFunctionRequest();
  ~eFunctionRequest();

  eRequest arguments{false};                   // the argument declarations' request
  const std::type_info* resultType = nullptr;  // describe: the declared result type
  eValue* result = nullptr;                    // call: where the result goes
  ePathSet* paths = nullptr;                   // ListFunctions: the set to fill
  eFunction* object = nullptr;                 // execute: the function object
};

// Whether the request is one of the function requests above.
bool IsFunctionRequest(const eRequest& request);

// ---------------------------------------------------------------------------
// Declarations (inside DDA_Handle)

// Declares a function with its result type (null: none). Answers how the
// current request concerns it (eFunctionAnswer); for FunctionDescribe and
// FunctionCall the argument declarations that follow answer the request's
// argument request until EndFunction. A call whose caller expects a result
// type other than the declared one is the fatal "calling function"
// mismatch. Under ListFunctions the function's path is added and the answer
// is FunctionNone.
int DeclareFunction(const char* name, const std::type_info* resultType);
// Ends the argument declarations; true when the request is a call (the
// function is to be performed now).
bool EndFunction();
// Inside a function's body: where its result goes (a scratch value when the
// caller wants none); null outside a call.
eValue* FunctionResult();
// Inside a function's body under ExecuteFunction: the function object; null
// otherwise.
eFunction* CurrentFunctionObject();
template <class F>
F* FunctionObject() {
  return static_cast<F*>(CurrentFunctionObject());
}

// ---------------------------------------------------------------------------
// Services. Each returns whether the server declares the function (found).

// One listing entry per argument (path, current value with the argument's
// hints, display text), in declaration order. The call is never performed.
// `resultType`, when given, receives the declared result type.
bool DescribeFunction(eServer& server, const ePath& path, eListing& listing,
                      const std::type_info** resultType = nullptr);

// Calls the function: each argument declaration takes its value from the
// first listing entry whose path agrees with its own (FindListEntry); the
// others keep the values their declarations give them. A null result value
// is replaced by a per-thread scratch value. An expected result type other
// than the declared one is the fatal mismatch "calling function" (null: no
// check).
bool Invoke(eServer& server, const ePath& path, eValue* result, eListing& arguments, const std::type_info* expected);

// One argument of Call: a value and the type it holds.
struct eArgument {
  eValue value;
  const std::type_info* type = nullptr;
};

// Calls the function with arguments matched by position to the declaration
// order: when arguments are given, the function is described first, and when
// it declares any, the description is cut or extended to the number of
// arguments, each entry taking the value, hints and type of the argument at
// its position (extra arguments stand after the described ones, so each
// declaration finds its own entry first); then Invoke. A function that
// declares no arguments ignores them. Callers that require the function
// raise FormatNotFound("Function", server, path) themselves.
bool Call(eServer& server, const ePath& path, eValue* result, const std::vector<eArgument>* arguments,
          const std::type_info* expected);

// Executes the function object on the target: the function is found by the
// object's registered name (split at each '/'), and its declaration performs
// it with the object's fields. False, with nothing changed, when the target
// does not declare it (or the object is null).
bool ExecuteFunction(eServer& target, eFunction* object);

// The paths of every function the server declares, in path order.
void ListFunctions(eServer& server, ePathSet& paths);

// ---------------------------------------------------------------------------
// Function objects

// One registered function: its name (the function's path, "chassis/Gear"),
// the factory that makes its function object, and the handler that declares
// the object's arguments (called by the object's DDA_Handle). Nodes are made
// by static initialisers and never removed; they link themselves into the
// registry, the newest first.
class eFunctionNode {
 public:
  using eFactory = eFunction* (*)(const eFunctionNode& node);
  using eArguments = void (*)(eFunction& object);

  eFunctionNode(const char* name, eFactory factory, eArguments arguments);
  eFunctionNode(const eFunctionNode&) = delete;
  eFunctionNode& operator=(const eFunctionNode&) = delete;

  const char* const name;
  const eFactory factory;
  const eArguments arguments;
  const eFunctionNode* const next;
};

// The first registered function of that name, compared without regard to
// case; null when none.
const eFunctionNode* FindFunction(const char* name);
// The newest registration; follow `next` for the others.
const eFunctionNode* FirstFunction();

// A function object: names one registered function; derived classes add the
// argument fields, which the node's argument handler declares.
class eFunction : public eServer {
 public:
  explicit eFunction(const eFunctionNode* node) : node_(node) {}

  void DDA_Handle() override;

  const eFunctionNode* Node() const { return node_; }
  // The registered name ("" without a node).
  const char* Name() const { return node_ ? node_->name : ""; }

 private:
  const eFunctionNode* node_;
};

// Registers F under a name: F is made with its node (F(const eFunctionNode*))
// and declares its arguments in DeclareArguments().
//
//   struct eGearFunction : DDA::eFunction {
//     using eFunction::eFunction;
//     void DeclareArguments() { DDA::Parameter<int>("gear", &gear); }
//     int gear = 0;
//   };
//   static DDA::tFunctionRegistration<eGearFunction> gGear("chassis/Gear");
template <class F>
class tFunctionRegistration : public eFunctionNode {
 public:
  explicit tFunctionRegistration(const char* name) : eFunctionNode(name, &Create, &Arguments) {}

 private:
  static eFunction* Create(const eFunctionNode& node) { return new F(&node); }
  static void Arguments(eFunction& object) { static_cast<F&>(object).DeclareArguments(); }
};

using eFunctionHolder = std::unique_ptr<eFunction>;

// When the next token is a string: the function of that name (without regard
// to case) is made and its arguments are read from the blocks that follow;
// the object replaces the holder's. An unknown name is the warning "Unknown
// dda function : \"name\"": the rest of the block is skipped and the holder
// is emptied. When no string follows, nothing is read.
void UnpackFunction(eSDLReader& reader, eFunctionHolder& holder);
// The registered name as a quoted string, then the object's written
// properties; nothing for null.
void PackFunction(eSDLWriter& writer, eFunction* object);
// The object's text form (PackFunction) as the bytes of a value of type
// eFunction*: the value form of a function-object property.
void FunctionToValue(eFunction* object, eValue& value);
// Empties the holder, then rebuilds the object from the value's text.
void FunctionFromValue(eFunctionHolder& holder, const eValue& value);
// The display text of a call: the registered name, and when the object has
// arguments, their display texts in parentheses separated by ", ":
// "chassis/Gear(3)". Empty for null.
void FunctionText(eFunction* object, std::string& text);
// The hints of a function-object property: the "function_browser".
void FunctionHints(eParamHints& out);

// A function-object property (declared type eFunction*): get delivers the
// object's text form with the call's display text, a set rebuilds the object
// from a value or reads it from the data file, pack writes its text form.
// Written only while it holds an object. Returns true when a set assigned
// the field.
bool FunctionParameter(const char* name, eFunctionHolder* field, const eParamHints* hints = nullptr);

}  // namespace DDA
