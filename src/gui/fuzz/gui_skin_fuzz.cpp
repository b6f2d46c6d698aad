// libFuzzer target: arbitrary bytes as the key tree file, then every skin
// under "interfaceskin" applied by its name and every class's skin keys read
// for a dialog built under it. Every input must end normally or with the
// fatal error of a malformed key tree (Error::eError); a crash, a hang, a
// sanitizer report, an unbalanced work-context stack or a broken property
// below is a finding.
// Properties: applying a skin by its node's name makes it current (the
// first of equal names); a text parameter whose key a skin holds reads that
// key's value; GetSkinString reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "core/eventable.h"
#include "gui/dialog.h"
#include "gui/skinner.h"
#include "gui/skins.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/static_text.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "startup/core_init.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Each class's loader, with one text key it registers (index, key).
struct eSkinnedClass {
  GUI::eStaticSkinner::Loader loader;
  int32_t textIndex;
  const char* textKey;
};

const eSkinnedClass kClasses[] = {
    {&eDialog::LoadSkinParameters, 2, "dialog/text_style"},
    {&GUI::LoadButtonSkinParameters, 6, "button/text_style/pressed"},
    {&eCheckbox::LoadSkinParameters, 12, "checkbox/check"},
    {&eStaticText::LoadSkinParameters, 2, "dialog/text_style"},
    {&eGroup::LoadSkinParameters, 2, "group/text_style"},
};

void ReadEverySkin() {
  const eRegistry::eNode* skins = eRegistry::GetRoot().FindChild(GUI::GetSkinRootKey());
  if (!skins) return;
  for (const eSkinnedClass& entry : kClasses) {
    GUI::eStaticSkinner skinner(entry.loader);
    for (size_t s = 0; s < skins->children.size(); ++s) {
      const eRegistry::eNode& node = *skins->children[s];
      GUI::SetSkin(node.name);
      const int32_t current = GUI::GetSkinIndex();
      if (current < 0 || static_cast<size_t>(current) > s ||
          skins->children[static_cast<size_t>(current)]->name != node.name) {
        Finding("a skin applied by name is not current", node.name);
      }
      eDialog dialog;
      int64_t sum = 0;
      for (int32_t index = -1; index < 16; ++index) {
        const GUI::eSkinParameter* parameter = skinner.GetParameter(&dialog, index);
        sum += parameter->value + static_cast<int64_t>(parameter->text.size());
      }
      (void)sum;
      const eRegistry::eNode* key = skins->children[static_cast<size_t>(current)]->FindPath(entry.textKey);
      const std::string& text = skinner.GetParameter(&dialog, entry.textIndex)->text;
      if (key && text != key->value) Finding("a text parameter is not its key's value", entry.textKey);
      if (key && GUI::GetSkinString(entry.textKey) != key->value) Finding("GetSkinString", entry.textKey);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("gui");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IO::Repository::Clear();
  try {
    IoTests::PutMemoryFile("resource/set/registry.reg", std::string(reinterpret_cast<const char*>(data), size));
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    ReadEverySkin();
  } catch (const Error::eError&) {
    // The fatal error of a malformed key tree: the clean way for bad input
    // to end.
  }
  eRegistry::GetRoot().Clear();
  IO::Repository::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
