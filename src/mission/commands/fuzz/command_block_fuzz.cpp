// libFuzzer target: arbitrary bytes read as a trigger's action block with
// every mission command registered (a block of placement 0, as a trigger's
// actions are), written, read back and written again: the two texts must be
// equal, and each command's editor text and references are produced on the
// way. An input that begins with "eOrderTake " or "eOrderDrop " is instead
// the saved part of that order, loaded, saved, loaded again and saved
// again. Every input must end normally or with a fatal error (Error::eError);
// a crash, a hang, a sanitizer report or a text that does not read back as
// written is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "dda/server.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/commands.h"
#include "mission/commands/take_drop_orders.h"
#include "mission/search.h"
#include "mission/threads/thread_statement.h"
#include "platform/counted_ref.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadBlock(Helper::Thread::eBlock& block, std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  DDA::Unpack(block, reader);
  reader.Close();
}

std::string WriteBlock(Helper::Thread::eBlock& block) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    DDA::Pack(block, writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void RoundTrip(std::string& text) {
  Helper::Thread::eBlock block;
  ReadBlock(block, text);
  std::string description;
  for (size_t index = 0; index < block.Size(); ++index) block.Item(index)->GetDescription(description);
  Helper::eSearch search;
  block.Search(search);
  std::string written = WriteBlock(block);
  Helper::Thread::eBlock copy;
  ReadBlock(copy, written);
  if (WriteBlock(copy) != written) std::abort();
}

// The order's saved part, loaded and saved twice: the texts must agree.
template <class tOrder>
std::string SaveOrder(const tOrder& from) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    from.Save(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

template <class tOrder>
tRef<tOrder> LoadOrder(std::string& text) {
  tRef<tOrder> order(new tOrder(), kAdoptRef);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  order->Load(reader);
  return order;
}

template <class tOrder>
void RoundTripOrder(std::string text) {
  std::string written = SaveOrder(*LoadOrder<tOrder>(text));
  if (SaveOrder(*LoadOrder<tOrder>(written)) != written) std::abort();
}

void RoundTripInput(std::string& text) {
  static const std::string kTake = "eOrderTake ";
  static const std::string kDrop = "eOrderDrop ";
  if (text.compare(0, kTake.size(), kTake) == 0) return RoundTripOrder<Order::eOrderTake>(text.substr(kTake.size()));
  if (text.compare(0, kDrop.size(), kDrop) == 0) return RoundTripOrder<Order::eOrderDrop>(text.substr(kDrop.size()));
  RoundTrip(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("command_block");
  // Every command registered before the first input.
  (void)Helper::FirstCommandRegistration();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    RoundTripInput(text);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
