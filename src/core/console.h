// The console's two registries: commands (named handlers with a help line,
// run by the start-up command language and the console window) and console
// variables (named, typed values that tune or switch behaviour). Both are
// filled by static initialisers before the entry point and never shrink.
//
// A variable is a static object of the file that owns it:
//   static Core::eConsoleVariable s_fixMediaPriority("s_fixMediaPriority", 0);
// Values are atomic (a string value is locked), since the log reads its
// switches on whatever thread writes a line.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ActiveTemplate {
class eParser;
class ePatternedText;
}  // namespace ActiveTemplate

namespace Core {

using eCommandHandler = std::function<void(ActiveTemplate::eParser&)>;

struct eCommand {
  std::string help;         // one line for the help form, e.g. "s_mods - display MODs status"
  eCommandHandler handler;  // reads its own arguments; reports a problem through the parser's error text
  std::string name;         // compared exactly, with case
};

// Appends a command; a name registered twice keeps both entries and lookups
// find the first.
void RegisterCommand(const std::string& name, eCommandHandler handler, const std::string& help);
// The first command of that name, or null. The entry stays valid for the
// life of the process.
const eCommand* FindCommand(const std::string& name);
// Offers every command name, the last registered first, to the pattern; the
// names that match are added as candidates.
void CompleteCommands(ActiveTemplate::ePatternedText& text);

// Registers a command from a static initialiser:
//   static Core::eCommandRegistrar quit("q", &Quit, "quit");
struct eCommandRegistrar {
  eCommandRegistrar(const std::string& name, eCommandHandler handler, const std::string& help) {
    RegisterCommand(name, std::move(handler), help);
  }
};

class eConsoleVariable {
 public:
  enum class eType { Bool, Int, Float, String };

  // Each constructor registers the variable with its default.
  eConsoleVariable(const char* name, bool value);
  eConsoleVariable(const char* name, int value);
  eConsoleVariable(const char* name, float value);
  eConsoleVariable(const char* name, const char* value);
  // Unlinks the variable, so the list never points at a destroyed one.
  ~eConsoleVariable();
  eConsoleVariable(const eConsoleVariable&) = delete;
  eConsoleVariable& operator=(const eConsoleVariable&) = delete;

  const char* Name() const { return name_; }
  eType Type() const { return type_; }
  eConsoleVariable* Next() const { return next_.load(std::memory_order_acquire); }

  // Typed access; using a variable as another type than its own is the fatal
  // set-access error of Core::CheckSetAccess (set_access.h).
  // Inline: hot loops read their switches and factors here, and the type
  // check almost never fails.
  bool GetBool() const {
    Check(eType::Bool);
    return bits_.load(std::memory_order_relaxed) != 0;
  }
  int GetInt() const {
    Check(eType::Int);
    return static_cast<int>(bits_.load(std::memory_order_relaxed));
  }
  float GetFloat() const {
    Check(eType::Float);
    return std::bit_cast<float>(bits_.load(std::memory_order_relaxed));
  }
  std::string GetString() const;
  void SetBool(bool value);
  void SetInt(int value);
  void SetFloat(float value);
  void SetString(const std::string& value);

  // Any non-zero value means on: the log's switches read their variables so.
  bool IsOn() const { return bits_.load(std::memory_order_relaxed) != 0; }

 private:
  friend void RegisterVariable(eConsoleVariable& variable, const char* name, eType type);
  void Check(eType type) const {
    if (type != type_) [[unlikely]]
      FailCheck(type);
  }
  void FailCheck(eType type) const;

  const char* name_ = nullptr;
  eType type_ = eType::Int;
  std::atomic<eConsoleVariable*> next_{nullptr};
  std::atomic<uint32_t> bits_{0};  // bool, int and float values
  mutable std::mutex stringLock_;
  std::string string_;
};

// Sets the name and type and appends the variable at the end of the list, so
// the list keeps the static-initialisation order. The constructors call it.
void RegisterVariable(eConsoleVariable& variable, const char* name, eConsoleVariable::eType type);
// The head of the variable list (null while it is empty).
eConsoleVariable* VariableListHead();
// The first variable from the head whose name equals the given one without
// regard to case, or null.
eConsoleVariable* FindVariable(const char* name, eConsoleVariable* head = VariableListHead());

}  // namespace Core
