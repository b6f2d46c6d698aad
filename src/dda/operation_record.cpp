/*
 * Drives one declaration's answer from start to close and keeps each thread's stack of such
 * records. Push makes a record current, Begin or BeginNamed fills it, a handler may turn Pack or
 * Unpack into plain get and set through Resolve, and Reset writes the closing brace that a packed
 * property still needs. Group blocks outlive a single property: they stay open in the record until
 * a later property lies elsewhere or Pop closes them. The two thread-local pointers mirror the top
 * of the stack, so Push and Pop must keep them in step.
 */
#include "dda/operation_record.h"

#include <exception>

#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "core/thread_storage.h"
#include "dda/request.h"
#include "dda/value.h"
#include "dda/value_text.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

namespace {

// The thread's current request and operation: the top record of its context
// stack and the request that record belongs to.
thread_local eRequest* tCurrentRequest = nullptr;
thread_local eOperation* tCurrentOperation = nullptr;

}  // namespace

eRequest* CurrentRequest() { return tCurrentRequest; }
eOperation* CurrentOperation() { return tCurrentOperation; }

// ---------------------------------------------------------------------------
// eOperation

void eOperation::Clear() {
  code = None;
  value = nullptr;
  hints = eParamHints::Default();
  text = nullptr;
  request = nullptr;
  openBlocks.clear();
  wantedBlocks.clear();
  flags = NewLine;
}

// The flag keeps what the code loses here: after Resolve, a Set that came from Unpack differs from
// an ordinary Set only by FromReader. Other codes pass through unchanged.
void eOperation::Resolve() {
  if (code == Unpack) {
    code = Set;
    flags |= FromReader;
    text = nullptr;
  } else if (code == Pack) {
    code = Get;
    flags |= ToWriter;
    text = nullptr;
  }
}

// Answers true once per Resolve, so the tokens are not read from the reader a second time.
bool eOperation::TakeUnpack() {
  if (!(flags & FromReader)) return false;
  flags &= static_cast<uint8_t>(~FromReader);
  return true;
}

bool eOperation::TakePack() {
  if (!(flags & ToWriter)) return false;
  flags &= static_cast<uint8_t>(~ToWriter);
  // Reset closes the property block only while the code is Pack; left as Get, the block opened by
  // BeginNamed would stay open.
  code = Pack;
  return true;
}

void eOperation::Begin(int32_t newCode, eValue* newValue, SharedBuffer* newText, const eParamHints& newHints) {
  code = newCode;
  request = tCurrentRequest;
  value = newValue;
  text = newText;
  hints = newHints;
  // A value that still carries the default hints learns the declaration's.
  if (value && value->hints.SameHead(eParamHints::Default())) value->hints = newHints;
}

void eOperation::BeginNamed(int32_t newCode, const char* name, const eParamHints& newHints) {
  code = newCode;
  // Must be set before OpenPackBlock runs, which takes both the writer and the group path from the
  // request.
  request = tCurrentRequest;
  hints = newHints;
  if (newCode == Pack) {
    if (name[0] == '\0') {
      // Without a name no property block is opened, only the groups around it; the flag tells
      // Reset not to write an end for it.
      flags |= EmptyName;
    } else {
      flags &= static_cast<uint8_t>(~EmptyName);
    }
    OpenPackBlock(name, "", false);
  }
}

void eOperation::Reset() {
  if (code == Pack && request) {
    eSDLWriter& writer = request->Writer();
    if (!(flags & EmptyName)) {
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    } else if (hints.GetFlag(eParamHints::FlagNode)) {
      writer.Stream().newLinePending = true;
    }
  }
  code = None;
  // The next operation on this record starts on a new line and is taken as named until BeginNamed
  // says otherwise.
  flags = static_cast<uint8_t>((flags & ~EmptyName) | NewLine);
}

// Uses up the request for a line break, so two calls in a row ask the writer for one break only.
void eOperation::FlushNewLine() {
  if (flags & NewLine) {
    request->Writer().Stream().newLinePending = true;
    flags &= static_cast<uint8_t>(~NewLine);
  }
}

void eOperation::OpenPackBlock(const char* name, const char* marks, bool forceQuotes) {
  eSDLWriter& writer = request->Writer();
  eSDLWriter::eWriteStream& sink = writer.Stream();

  wantedBlocks.clear();
  for (const ePathItem& item : request->position.Items()) wantedBlocks.emplace_back(item.Name());

  // Walk the open group blocks to the property's group: close what it does
  // not lie in, open what is missing, outermost first.
  while (openBlocks != wantedBlocks) {
    // With a/b open and a/c wanted, the sizes match but the names differ, so b is closed first; a
    // is then a prefix, and c is opened inside it. Each turn closes a wrong block or opens a
    // wanted one, so the loop ends.
    const bool prefix = openBlocks.size() < wantedBlocks.size() &&
                        std::equal(openBlocks.begin(), openBlocks.end(), wantedBlocks.begin());
    if (prefix) {
      const std::string& group = wantedBlocks[openBlocks.size()];
      openBlocks.push_back(group);
      FlushNewLine();
      sink.WriteToken(eSDLToken::BlockStart);
      if (eSDLLexer::IsName(group.c_str())) {
        sink.WriteIdent(group.c_str(), -1);
      } else {
        sink.WriteString(group.c_str());
      }
      // Whatever comes first inside the new group, a nested group or the property itself, goes on
      // its own line.
      flags |= NewLine;
    } else {
      openBlocks.pop_back();
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  }

  if (name[0] != '\0') {
    FlushNewLine();
    sink.WriteToken(eSDLToken::BlockStart);
    sink.WriteTag(marks);
    // A name that the lexer would not read back as a bare identifier is written as a quoted
    // string.
    if (forceQuotes || !eSDLLexer::IsName(name)) {
      sink.WriteString(name);
    } else {
      sink.WriteIdent(name, -1);
    }
  }
}

void eOperation::CloseOpenBlocks() {
  // Returns before the request is touched, because a record without open blocks may have no
  // request at all.
  if (openBlocks.empty()) return;
  eSDLWriter& writer = request->Writer();
  while (!openBlocks.empty()) {
    openBlocks.pop_back();
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

bool eOperation::WantsText() const { return request && (request->mode & eRequest::WantText); }

void eOperation::SetBrowseBool(bool boolValue) {
  if (text && WantsText()) text->Assign(Core::BoolToString(boolValue));
}

// The hints stored by Begin or BeginNamed decide the form of the text, so they must be in place
// before this call.
void eOperation::SetBrowseInt(int intValue) {
  if (text && WantsText()) IntToText(intValue, text, hints);
}

eSDLReader& eOperation::Reader() const { return request->Reader(); }
eSDLWriter& eOperation::Writer() const { return request->Writer(); }

// ---------------------------------------------------------------------------
// eContexts

eContexts* eContexts::Current() { return eThreadStorage<eContexts>::Get(); }

void eContexts::Push(eRequest* request) {
  eContexts* stack = Current();
  if (request && stack->depth_ > 0 && stack->records_[stack->depth_ - 1]->request == request) return;
  if (stack->depth_ == stack->records_.size()) stack->records_.push_back(std::make_unique<eOperation>());
  eOperation* record = stack->records_[stack->depth_++].get();
  record->Clear();
  // A null argument inherits the request of the record below, so tCurrentRequest must be read
  // before it is overwritten two lines down.
  record->request = request ? request : tCurrentRequest;
  tCurrentOperation = record;
  tCurrentRequest = record->request;
}

void eContexts::Pop(eRequest* request) {
  eContexts* stack = Current();
  if (stack->depth_ == 0) return;
  eOperation* record = stack->records_[stack->depth_ - 1].get();
  if (request && record->request != request) return;
  // While an error unwinds past the request, the writer's text is abandoned
  // anyway: the blocks are not closed, so nothing can raise from here.
  if (!record->request || std::uncaught_exceptions() <= record->request->uncaught_) {
    // The property block is the innermost one, so its end has to be written before those of the
    // groups around it.
    record->Reset();
    record->CloseOpenBlocks();
  }
  // The record stays allocated for the next Push; clearing it drops its pointers to the value,
  // text and request.
  record->Clear();
  --stack->depth_;
  // Restores the pair from the record below, or to null when the stack runs empty, so the outer
  // declaration continues with its own state.
  if (stack->depth_ > 0) {
    tCurrentOperation = stack->records_[stack->depth_ - 1].get();
    tCurrentRequest = tCurrentOperation->request;
  } else {
    tCurrentOperation = nullptr;
    tCurrentRequest = nullptr;
  }
}

void eContexts::PopAll(eRequest* request) {
  eContexts* stack = Current();
  while (stack->depth_ > 0 && stack->records_[stack->depth_ - 1]->request == request) Pop(request);
}

}  // namespace DDA
