/*
 * Lets reflected objects declare callable functions, and lets function objects be stored, shown
 * and executed by name. A request runs the server's handler; the matching declaration marks it
 * handled and, for describe and call, makes a second request current, so that the parameter
 * declarations up to EndFunction fill or read an argument listing. The thread's stack of open
 * functions pairs each declaration with its EndFunction. Function objects are created from a
 * global registry of nodes and are packed as a name followed by their own properties.
 */
#include "dda/function.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/shared_buffer.h"
#include "core/thread_storage.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/type_registry.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {
namespace {

// The registry: filled by static initialisers, newest first. Constant
// initialisation makes it valid before any of them runs.
constinit const eFunctionNode* gFirstFunction = nullptr;

// The function requests whose argument request is current (between
// DeclareFunction and EndFunction), innermost last.
thread_local std::vector<eFunctionRequest*> tOpenFunctions;

// The result of a call whose caller wants none.
struct eScratchResult {
  // Kept per thread and reused, so Invoke clears it before each use.
  eValue value;
};

// Makes the request's argument request current for the declarations that
// follow.
void OpenArguments(eFunctionRequest& request) {
  // From here until EndFunction, CurrentRequest returns the argument request, so ordinary
  // parameter declarations serve the arguments without knowing of the function.
  eContexts::Push(&request.arguments);
  tOpenFunctions.push_back(&request);
}

// Skips what is left of the current block (or of the text, outside any
// block) and leaves its end to be read. A byte that begins no token is read
// again and again without moving on: it ends the skip with an error.
void SkipRest(eSDLReader& reader) {
  for (;;) {
    if (reader.Peek(eSDLToken::BlockEnd) || reader.Peek(eSDLToken::End)) return;
    const int32_t kind = reader.Next().kind;
    if (kind == eSDLToken::Error) ERROR_REPORT("Block terminator expected!");
    // A nested block is skipped whole, so that its end is not taken for the end of the block being
    // skipped.
    if (kind == eSDLToken::BlockStart) reader.SkipBlock(false);
  }
}

void ReportFunctionText(eOperation& operation, eFunction* object) {
  // Building the text runs a full listing of the object, so it is done only when somebody wants
  // it.
  if (!operation.text || !operation.WantsText()) return;
  std::string text;
  FunctionText(object, text);
  operation.text->Assign(text.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

eFunctionRequest::eFunctionRequest() = default;

eFunctionRequest::~eFunctionRequest() {
  // An error inside the argument declarations leaves the request open.
  auto open = std::find(tOpenFunctions.begin(), tOpenFunctions.end(), this);
  // The stack holds plain pointers, so a request that is still open must take itself out before it
  // is destroyed. After a normal EndFunction nothing is found here.
  if (open != tOpenFunctions.end()) tOpenFunctions.erase(open);
}

// This test guards the casts from eRequest to eFunctionRequest, so a request with one of these
// modes must really be an eFunctionRequest. The argument requests use other modes and fail it.
bool IsFunctionRequest(const eRequest& request) {
  switch (request.Mode()) {
    case eFunctionRequest::Describe:
    case eFunctionRequest::Call:
    case eFunctionRequest::ListFunctions:
    case eFunctionRequest::Execute:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Declarations

int DeclareFunction(const char* name, const std::type_info* resultType) {
  // The declaration before this one ends here (a property block that pack
  // left open is closed), as at every declaration.
  if (eOperation* operation = CurrentOperation()) operation->Reset();

  eRequest* current = CurrentRequest();
  if (!current || current->IsHandled() || !IsFunctionRequest(*current)) return FunctionNone;
  eFunctionRequest& request = static_cast<eFunctionRequest&>(*current);

  switch (request.Mode()) {
    case eFunctionRequest::ListFunctions:
      // The request is never marked handled here, so later functions are collected too. Each path
      // starts with the groups open at the time.
      if (request.paths) {
        ePath path = request.position;
        path.Push(name);
        path.SetGroup(false);
        request.paths->insert(std::move(path));
      }
      return FunctionNone;
    case eFunctionRequest::Describe:
      if (!request.TargetsDeclaration(name)) return FunctionNone;
      // The result type leaves through the request, because the declaring code only receives the
      // operation code.
      request.resultType = resultType;
      request.MarkHandled();
      OpenArguments(request);
      return FunctionDescribe;
    case eFunctionRequest::Call:
      if (!request.TargetsDeclaration(name)) return FunctionNone;
      if (request.type) {
        CheckPropertyType("calling function", request.target.ToString().c_str(), resultType, request.type);
      }
      // The function request itself is marked before its arguments open; EndFunction checks that
      // mark to tell the caller to run the body.
      request.MarkHandled();
      OpenArguments(request);
      return FunctionCall;
    case eFunctionRequest::Execute:
      if (!request.TargetsDeclaration(name)) return FunctionNone;
      // No argument request is opened: the arguments are already in the function object, which the
      // declaring code obtains from CurrentFunctionObject. There is no EndFunction to pair with
      // this answer.
      request.MarkHandled();
      return FunctionExecute;
    default:
      return FunctionNone;
  }
}

// True tells the declaring code that the arguments are in place and the function must now run.
// After a describe it returns false, so the body is skipped.
bool EndFunction() {
  if (tOpenFunctions.empty()) return false;
  eFunctionRequest* request = tOpenFunctions.back();
  // Only the argument request that DeclareFunction made current is closed.
  if (CurrentRequest() != &request->arguments) return false;
  tOpenFunctions.pop_back();
  eContexts::Pop(&request->arguments);
  // The mode carries the handled mark as a bit, so it is masked out before the comparison.
  return (request->mode & ~static_cast<uint32_t>(eRequest::Handled)) == eFunctionRequest::Call && request->IsHandled();
}

eValue* FunctionResult() {
  eRequest* current = CurrentRequest();
  if (!current) return nullptr;
  // While the arguments are still open the current request is the argument request, so the lookup
  // steps to the function request that owns it. The result can thus be reached both before and
  // after EndFunction.
  if (!tOpenFunctions.empty() && current == &tOpenFunctions.back()->arguments) current = tOpenFunctions.back();
  if (!IsFunctionRequest(*current) || current->Mode() != eFunctionRequest::Call) return nullptr;
  return static_cast<eFunctionRequest*>(current)->result;
}

eFunction* CurrentFunctionObject() {
  eRequest* current = CurrentRequest();
  if (!current || current->Mode() != eFunctionRequest::Execute) return nullptr;
  return static_cast<eFunctionRequest*>(current)->object;
}

// ---------------------------------------------------------------------------
// Services

bool DescribeFunction(eServer& server, const ePath& path, eListing& listing, const std::type_info** resultType) {
  eFunctionRequest request;
  request.mode = eFunctionRequest::Describe;
  request.target = path;
  request.arguments.mode = eFunctionRequest::DescribeArguments;
  request.arguments.listing = &listing;
  server.DDA_Handle();
  // This is written even when no function matched, so the return value must be checked before the
  // type is used.
  if (resultType) *resultType = request.resultType;
  return request.IsHandled();
}

bool Invoke(eServer& server, const ePath& path, eValue* result, eListing& arguments, const std::type_info* expected) {
  // A caller that passes no result still gets a valid place for the function to write to, so the
  // declaring code need not test for null during such a call.
  if (!result) {
    result = &eThreadStorage<eScratchResult>::Get()->value;
    result->Clear();
  }
  eFunctionRequest request;
  request.mode = eFunctionRequest::Call;
  request.target = path;
  // A null expected type turns the result type check off.
  request.type = expected;
  request.result = result;
  request.arguments.mode = eFunctionRequest::CallArguments;
  request.arguments.listing = &arguments;
  request.arguments.argument = result;
  server.DDA_Handle();
  return request.IsHandled();
}

bool Call(eServer& server, const ePath& path, eValue* result, const std::vector<eArgument>* arguments,
          const std::type_info* expected) {
  eListing listing;
  if (arguments) {
    // The first pass obtains one listing entry per parameter, with its path. The values are then
    // replaced by position, and Invoke hands them out by path.
    DescribeFunction(server, path, listing);
    // An empty listing means an unknown function or one without parameters; the supplied arguments
    // are then ignored.
    if (!listing.empty()) {
      // With three parameters and two arguments the third entry is dropped, so that parameter
      // finds no entry and keeps the value its declaration started with.
      listing.resize(arguments->size());
      for (size_t i = 0; i < arguments->size(); ++i) {
        listing[i].value = (*arguments)[i].value;
        // The type is set after the value is assigned, so the argument's own type is the one that
        // stays.
        listing[i].value.SetType((*arguments)[i].type);
      }
    }
  }
  return Invoke(server, path, result, listing, expected);
}

bool ExecuteFunction(eServer& target, eFunction* object) {
  if (!object) return false;
  eFunctionRequest request;
  request.mode = eFunctionRequest::Execute;
  // The object's name serves as the path, so the target must declare a function under that same
  // name to be found.
  request.target.Assign(object->Name());
  request.argument = object;
  request.object = object;
  target.DDA_Handle();
  return request.IsHandled();
}

void ListFunctions(eServer& server, ePathSet& paths) {
  eFunctionRequest request;
  request.mode = eFunctionRequest::ListFunctions;
  request.paths = &paths;
  server.DDA_Handle();
}

// ---------------------------------------------------------------------------
// Function objects

eFunctionNode::eFunctionNode(const char* name, eFactory factory, eArguments arguments)
    : name(name), factory(factory), arguments(arguments), next(gFirstFunction) {
  // The node links itself in by address and is never unlinked, so it must live as long as the
  // registry is searched. The previous head was stored in `next` beforehand.
  gFirstFunction = this;
}

const eFunctionNode* FindFunction(const char* name) {
  if (!name) return nullptr;
  // The search runs newest first, so of two nodes whose names differ only in case, or not at all,
  // the one registered later is found.
  for (const eFunctionNode* node = gFirstFunction; node; node = node->next) {
    if (Core::NamesEqualNoCase(node->name, name)) return node;
  }
  return nullptr;
}

const eFunctionNode* FirstFunction() { return gFirstFunction; }

// The node's callback declares the parameters on this object, so packing, unpacking and listing
// work on a function object as on any other server.
void eFunction::DDA_Handle() {
  if (node_ && node_->arguments) node_->arguments(*this);
}

void UnpackFunction(eSDLReader& reader, eFunctionHolder& holder) {
  // Without a name the holder keeps what it had. PackFunction writes nothing for a null object, so
  // callers that want null in that case must reset the holder first.
  if (!reader.Peek(eSDLToken::String)) return;
  const std::string name = reader.GetString();
  const eFunctionNode* node = FindFunction(name.c_str());
  // An unknown name, a node without a factory and a factory that returns null all end in the same
  // warning.
  eFunctionHolder object(node && node->factory ? node->factory(*node) : nullptr);
  if (!object) {
    ERROR_WARNING_FMT(eFormat("Unknown dda function : \"%1%\"") << name);
    holder.reset();
    // The parameters of the unknown function are passed over, leaving the enclosing block's end
    // for whoever opened it.
    SkipRest(reader);
    return;
  }
  // The new object is filled before it replaces the old one, so the holder never owns a half-read
  // function.
  Unpack(*object, reader);
  holder = std::move(object);
}

void PackFunction(eSDLWriter& writer, eFunction* object) {
  if (!object) return;
  writer.Stream().WriteString(object->Name());
  Pack(*object, writer);
}

void FunctionToValue(eFunction* object, eValue& value) {
  IO::eMemoryStream stream(256);
  {
    eSDLWriter writer(stream);
    PackFunction(writer, object);
    // The writer is closed and gone before the stream is read, so the value receives the finished
    // text.
    writer.Close();
  }
  value.FromStream(stream, &typeid(eFunction*));
}

void FunctionFromValue(eFunctionHolder& holder, const eValue& value) {
  // A null function is stored as an empty stream, which UnpackFunction answers by leaving the
  // holder alone. Without this reset the old function would survive.
  holder.reset();
  IO::eBufferStream stream = value.ToStream(&typeid(eFunction*));
  eSDLReader reader(stream);
  UnpackFunction(reader, holder);
  reader.Close();
}

void FunctionText(eFunction* object, std::string& text) {
  text.clear();
  if (!object) return;
  text = object->Name();
  // Declared outside the request's block because the texts are read after the request has ended.
  eListing listing;
  {
    eRequest request;
    request.mode = eRequest::List | eRequest::WantText;
    request.listing = &listing;
    object->DDA_Handle();
  }
  // A function without parameters is shown by name alone. One named "fire" with parameter texts
  // "3" and "on" becomes "fire(3, on)".
  if (listing.empty()) return;
  text += '(';
  for (size_t i = 0; i < listing.size(); ++i) {
    if (i > 0) text += ", ";
    text += listing[i].text.c_str();
  }
  text += ')';
}

void FunctionHints(eParamHints& out) { MakeBrowserHints(out, "function_browser"); }

bool FunctionParameter(const char* name, eFunctionHolder* field, const eParamHints* hints) {
  eParamHints declared;
  FunctionHints(declared);
  // A property without a function keeps its natural default: not written.
  declared.SetFlag(eParamHints::FlagWrite, *field != nullptr);
  // Merged last, so the caller's hints are laid over the defaults, the write bit included.
  if (hints) declared.Merge(*hints);

  const int code = DeclareParameter(name, &typeid(eFunction*), declared);
  eOperation* operation = CurrentOperation();
  if (!operation || code == eOperation::None) return false;
  operation->Resolve();
  switch (operation->code) {
    case eOperation::Get:
      if (operation->TakePack()) {
        eSDLWriter& writer = operation->Writer();
        // Packing runs the object's own declarations, and each of those resets the thread's
        // current operation. The writer is therefore taken from this property's operation
        // beforehand.
        eFreshRecord fresh;
        PackFunction(writer, field->get());
        return false;
      }
      if (operation->value) {
        eFreshRecord fresh;
        FunctionToValue(field->get(), *operation->value);
      }
      ReportFunctionText(*operation, field->get());
      return false;
    case eOperation::Set:
      if (operation->TakeUnpack()) {
        eSDLReader& reader = operation->Reader();
        eFreshRecord fresh;
        UnpackFunction(reader, *field);
        // A function read from a data file changes the field but answers false, since its original
        // code was Unpack.
        return code == eOperation::Set;
      }
      if (operation->value) {
        eFreshRecord fresh;
        FunctionFromValue(*field, *operation->value);
        if (operation->request && (operation->request->mode & eRequest::Echo)) {
          // The echo is rebuilt from the object now held, so after an unknown name the caller gets
          // back an empty function instead of the text it sent.
          FunctionToValue(field->get(), *operation->value);
        }
      }
      ReportFunctionText(*operation, field->get());
      return true;
    default:
      return false;
  }
}

}  // namespace DDA
