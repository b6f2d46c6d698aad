// libFuzzer target: arbitrary bytes read as a saved order queue (the blocks
// a brain's queue holds in a saved game) with the test orders and the
// actors' order classes registered, run for a few quanta without an owner, saved, read again and saved again: the two saves
// must agree. Every input must end normally or with the reader's fatal
// error (Error::eError); a crash, a hang, a sanitizer report or two saves
// that differ is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/complex_order.h"
#include "order/tests/test_orders.h"
#include "testsupport/core/fuzz_run.h"

namespace {

std::string Save(const Order::eComplexOrder& queue) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    queue.Save(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

tRef<Order::eComplexOrder> Load(std::string text) {
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  queue->Load(reader);
  reader.Close();
  return queue;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("order-queue");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const tRef<Order::eComplexOrder> queue = Load(std::string(reinterpret_cast<const char*>(data), size));
    const std::string saved = Save(*queue);
    for (int quant = 0; quant < 3; ++quant) queue->Update();
    queue->Stop();
    const std::string again = Save(*Load(saved));
    if (again != saved) std::abort();
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
