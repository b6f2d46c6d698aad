// The per-thread stack of work contexts that every error and warning quotes:
// what the thread is doing (a text such as the map being loaded) and which
// data files it is reading, so that a message raised deep inside a loader
// names the file and line it was reading.
#pragma once

#include <string>
#include <vector>

// What the work-context stack needs of a data-file reader. The text data
// language parser implements it; the stack holds a pointer and never owns it.
class eReaderContext {
 public:
  // The file name, or "define '<name>'" for a define body. A reference, so
  // the hardware-fault handler can read it without allocating.
  virtual const std::string& ContextName() const = 0;
  // True when it reads a named file; false for define bodies.
  virtual bool ReadsNamedFile() const = 0;
  // The current line, starting at 1.
  virtual int CurrentLine() const = 0;
  // Up to five lines from the start of the current line, each prefixed by
  // its number and a tab, with the byte 0xAB at the read position.
  virtual std::string Describe() const = 0;

 protected:
  ~eReaderContext() = default;
};

class eDebugStack {
 public:
  enum eKind { Text = 0, Reader = 1 };

  struct eEntry {
    int kind = Text;
    std::string text;                        // kind Text
    const eReaderContext* reader = nullptr;  // kind Reader, not owned
  };

  eDebugStack();

  // The calling thread's stack.
  static eDebugStack* Current();

  void PushText(std::string text);
  void PushReader(const eReaderContext* reader);
  // Removes the newest entry; an empty stack stays empty.
  void Pop();

  // Every context, oldest first, each line prefixed by as many '>' as
  // entries are left from it to the newest, then the newest reader's excerpt.
  std::string Describe() const;
  // "<path>, <line>" of the data file being read, or empty.
  std::string Location() const;

  const std::vector<eEntry>& Entries() const { return entries_; }

  // Pushes a text for a scope and pops it when the scope ends, also when an
  // exception unwinds through it.
  class eScopedText {
   public:
    explicit eScopedText(std::string text) : stack_(Current()) { stack_->PushText(std::move(text)); }
    ~eScopedText() { stack_->Pop(); }
    eScopedText(const eScopedText&) = delete;
    eScopedText& operator=(const eScopedText&) = delete;

   private:
    eDebugStack* stack_;
  };

 private:
  std::vector<eEntry> entries_;
};
