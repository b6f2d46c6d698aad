#include "mission/terms/term.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/shared_buffer.h"
#include "dda/handlers.h"
#include "mission/search.h"
#include "mission/text_builder.h"

namespace {

const DDA::eEnumEntry kTermModes[] = {
    {"work", Helper::eTerm::ModeWork}, {"off", Helper::eTerm::ModeOff}, {"on", Helper::eTerm::ModeOn}, {nullptr, 0}};

// Filled by the registrars during static initialisation; a function-local
// static, so that the order in which files initialise never matters.
std::vector<Helper::eTermKind>& TermRegistry() {
  static auto* kinds = new std::vector<Helper::eTermKind>;
  return *kinds;
}

}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eTerm::eMode>::Get() {
  static const DDA::eEnumeration modes{kTermModes, nullptr};
  return modes;
}

namespace Helper {

void eTerm::DDA_Handle() {
  // The number is the item name's to carry in files; the editor may still
  // change it here, and a term keeps its low 16 bits.
  const DDA::eParamHints numberHints(DDA::eParamHints::FlagWrite, false);
  int number = number_;
  DDA::Parameter<int>("no", &number, &numberHints);
  number_ = static_cast<int16_t>(number);

  const DDA::eParamHints modeHints(DDA::eParamHints::FlagWrite, mode_ == ModeOff || mode_ == ModeOn);
  DDA::EnumParameter("mode", &mode_, &modeHints);
}

void eTerm::GetDescription(SharedBuffer& text) {
  eTextBuilder builder;
  if (mode_ == ModeOff || mode_ == ModeOn) {
    builder.Raw(mode_ == ModeOff ? "OFF ( " : "ON ( ");
    // The kind's first word brings a blank of its own.
    builder.SetSeparated(false);
    Describe(builder);
    builder.Separate();
    builder.Raw(")");
  } else {
    Describe(builder);
  }
  text.Assign(builder.Text().c_str());
}

void eTerm::Search(eSearch& search) {
  if (search.Takes(eSearch::TakesKinds)) search.VisitCommand(GetClassName());
}

void eTerm::Describe(eTextBuilder&) {}

eTermKindRegistrar::eTermKindRegistrar(const char* name, eTermCreator create) {
  TermRegistry().push_back({name, create});
}

const std::vector<eTermKind>& TermKinds() { return TermRegistry(); }

std::unique_ptr<eTerm> CreateTerm(std::string_view name) {
  const std::string wanted(name);
  for (const eTermKind& kind : TermRegistry()) {
    if (Core::NamesEqualNoCase(kind.name, wanted.c_str())) return kind.create();
  }
  ERROR_RAISE(eFormat("Unknown condition term \"%1%\"") << wanted);
}

}  // namespace Helper
