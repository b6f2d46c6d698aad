// What the command tests share: statement blocks read from text and written
// back as the mission file holds them, the commands inside them, and their
// editor texts.
#pragma once

#include <memory>
#include <string>

#include "dda/server.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/command_base.h"
#include "mission/threads/thread_statement.h"
#include "mission/threads/thread_statements.h"
#include "testsupport/io/text_data.h"

namespace CommandTests {

// A block of the placement mode read from the text of its items.
inline std::unique_ptr<Helper::Thread::eBlock> ReadBlock(const std::string& text, int32_t mode = 0) {
  auto block = std::make_unique<Helper::Thread::eBlock>();
  block->SetCommandMode(mode);
  IoTests::eTextReader reader(text);
  DDA::Unpack(*block, *reader);
  reader->Close();
  return block;
}

// The block's items as its owner writes them.
inline std::string WrittenBlock(Helper::Thread::eBlock& block) {
  return IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(block, writer); });
}

// The command of the block's item.
inline Helper::eRegisteredCommand& CommandAt(Helper::Thread::eBlock& block, size_t index) {
  auto* wrapper = dynamic_cast<Helper::Thread::eCommandWrapper*>(block.Item(index));
  return dynamic_cast<Helper::eRegisteredCommand&>(wrapper->GetCommand());
}

// One command made by name as a block makes it.
inline std::unique_ptr<Helper::Thread::eBlock> MadeCommand(const char* name, int32_t mode = 0) {
  auto block = std::make_unique<Helper::Thread::eBlock>();
  block->SetCommandMode(mode);
  block->Add(name);
  return block;
}

inline std::string Description(const Helper::eCommand& command) {
  std::string text;
  command.GetDescription(text);
  return text;
}

}  // namespace CommandTests
