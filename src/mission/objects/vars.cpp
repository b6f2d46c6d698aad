/*
 * Holds the mission's integer variables in one shared collection, with the arithmetic and
 * comparisons done on them and the reading and writing of their block. The collection's value mode
 * is shared state: the block callbacks set it for the length of a pack or unpack, and each
 * variable's handler reads it to decide whether its value takes part. The scene's tear-down
 * empties the collection.
 */
#include "mission/objects/vars.h"

#include <limits>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value_list.h"
#include "mission/helper_block.h"
#include "mission/terms/var_reference.h"
#include "platform/char_table.h"
#include "scene/play_flag.h"
#include "scene/scene_record.h"

namespace Helper {

// An entry's place is its operator's number in eModOp, and likewise below in eCmpOp: "<<=" stands
// at 3, which is CmpLessEqual. The order of names and enum values must change together.
const char* const eVar::kModOpNames[] = {"=", "+", "-", "*", "/", nullptr};
const char* const eVar::kCmpOpNames[] = {"==", "!=", "<<", "<<=", ">", ">=", nullptr};

namespace {

// Two's-complement arithmetic on the unsigned words, so an overflow wraps
// instead of being undefined.
int32_t WrapAdd(int32_t a, int32_t b) {
  // For example 2147483647 + 1 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

// --- One variable --------------------------------------------------------------------------

void eVarInt::DDA_Handle() {
  switch (Vars().GetValueMode()) {
    case eVars::ModeEditor:
      DDA::Parameter<int>("", &value_);
      break;
    case eVars::ModeValues: {
      // 0 is what a variable starts with, so it need not be written.
      DDA::eParamHints hints;
      hints.SetFlag(DDA::eParamHints::FlagWrite, value_ != 0);
      DDA::Parameter<int>("value", &value_, &hints);
      break;
    }
    default:
      break;
  }
}

// The type test comes first because the cast below is unchecked.
bool eVarInt::Modify(int32_t op, const eVar* operand) {
  if (!operand || operand->GetValueType() != TypeInt) return false;
  const int32_t w = static_cast<const eVarInt*>(operand)->GetValue();
  switch (op) {
    case ModAssign:
      value_ = w;
      break;
    case ModAdd:
      value_ = WrapAdd(value_, w);
      break;
    case ModSub:
      value_ = WrapSub(value_, w);
      break;
    case ModMul:
      value_ = WrapMul(value_, w);
      break;
    case ModDiv:
      // The smallest integer by -1 would be 2147483648, one more than 32 bits can hold.
      if (w == 0 || (w == -1 && value_ == std::numeric_limits<int32_t>::min())) {
        ERROR_WARNING_FMT(eFormat("Variable %1%: division not possible") << GetName());
        break;
      }
      // Integer division drops the fraction towards zero: -7 / 2 gives -3.
      value_ /= w;
      break;
    default:
      break;
  }
  // True says only that the operand was usable; a refused division also ends here, with the value
  // unchanged.
  return true;
}

bool eVarInt::Compare(int32_t op, const eVar* operand) const {
  if (!operand || operand->GetValueType() != TypeInt) return false;
  return CompareValues(op, value_, static_cast<const eVarInt*>(operand)->GetValue());
}

// --- The collection ------------------------------------------------------------------------

eVars::eVars() {
  // Item blocks open with the bare name when it is a plain word.
  SetOptions(GetOptions() | OptBareNames);
  Subscribe(kEventWorldGone);
}

eVars::~eVars() { Clear(); }

// Built on the first call, so start-up objects may use it whatever order they are made in.
eVars& Vars() {
  static eVars vars;
  return vars;
}

void eVars::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldGone) {
    // Pointers from FindVar or ValueWord die here with their variables.
    Clear();
    return;
  }
  eHelpers::HandleEvent(event);
}

namespace {

// Made at start-up, so that it hears the first scene's tear-down.
const eVars& g_vars = Vars();

// Names only, except in a saved game (read) and in a save made while the
// mission runs (written), which keep the values.
const eBlockBinding g_varsBlock(kBlockVars, {[](eSDLReader& reader) {
                                               // The scope must outlive the unpacking, since the
                                               // handlers ask for the mode as they run. Its end
                                               // sets ModeNames, not the mode found before, so
                                               // scopes do not nest.
                                               const eVarModeScope mode(Scene::Record().loadingGame ? eVars::ModeValues
                                                                                                    : eVars::ModeNames);
                                               DDA::Unpack(Vars(), reader);
                                             },
                                             [](eSDLWriter& writer) {
                                               const eVarModeScope mode(Scene::IsPlayRunning() ? eVars::ModeValues
                                                                                               : eVars::ModeNames);
                                               DDA::Pack(Vars(), writer);
                                             }});

}  // namespace

int eVars::FindByName(const char* name) {
  const std::string lower = Platform::ToLowerCopy(name ? name : "");
  // The qualified call reaches the base search; an unqualified one would call this override again
  // without end. A null name is searched as the empty one.
  return DDA::eNamedVector<eVarInt>::FindByName(lower.c_str());
}

eVarInt* eVars::FindVar(const std::string& name) { return Find(name.c_str()); }

void eVars::ListVariables(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const eVarInt* var : Vars()) list.Add((var->GetName() + "$").c_str());
}

void eVars::ListOperands(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  // The suffix keeps a functor and a variable of the same name apart.
  for (const std::string& name : VarFunctorNames()) list.Add((name + "@").c_str());
  for (const eVarInt* var : Vars()) list.Add((var->GetName() + "$").c_str());
}

}  // namespace Helper
