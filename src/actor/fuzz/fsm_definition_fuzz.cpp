// libFuzzer target: arbitrary bytes read as an actor description's state
// machine, then run. The input is the description text ("{actor {Fsm ...}}";
// its blocks other than "Fsm" are skipped), optionally followed by a zero
// byte and a tail that drives the run: the machine is attached to an actor
// and updated 50 times, and before each update one byte of the tail (the
// update's number when there is no tail) chooses a call: a request of any
// kind, owner mode and owner of one of the machine's own request names or
// the empty name, a release, an owner's cancel, a forced state, a subset,
// or a lock taken or given back. The handler "test" adds a lock on every
// third state it enters. Every input must end normally or with a fatal
// error (Error::eError: the reader's, the definition's, and those the run
// raises on a definition the program would never ship); a crash, a hang or
// a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_handler.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

namespace {

class eLockingHandler : public Actor::Fsm::eHandler {
 public:
  bool HandleState(int32_t part, const eTag& name, bool entering) override {
    (void)name;
    if (part < 0 && entering && ++entries_ % 3 == 0) {
      if (Actor::eFsm* fsm = GetFsm()) fsm->AddLock(eTag("anim"));
    }
    return true;
  }

 private:
  int entries_ = 0;
};

const Actor::Fsm::eHandlerRegistration g_lockingHandler("test", &Actor::Fsm::CreateHandler<eLockingHandler>);

eSDLKeyword* g_fuzzKeywords = nullptr;
const eSDLKeyword g_fuzzFsm(g_fuzzKeywords, "Fsm", eActor::kActorFsm);

// Reads "{<class words> {Fsm ...} ...}" into the actor: the Fsm blocks by
// the actor, the others skipped.
void ReadDescription(eSDLReader& reader, eActor& actor) {
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  while (reader.Peek(eSDLToken::Ident)) (void)reader.GetIdent();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    reader.PushKeywordList(g_fuzzKeywords);
    const bool fsm = reader.Peek(eSDLToken::Keyword, eActor::kActorFsm);
    reader.PopKeywordList();
    if (fsm) {
      actor.Read(eResource::PhaseBlock, reader);
    } else {
      (void)reader.SkipBlock(true);
    }
    reader.ExpectBlockEnd();
  }
  reader.ExpectBlockEnd();
}

void Drive(Actor::eFsm& fsm, const uint8_t* tail, size_t size) {
  const eTag owners[] = {Actor::Fsm::kOwnerNone, eTag("walker"), eTag("fire")};
  const eTag lock("fuzz");
  const size_t requests = fsm.GetRequests().size();
  const size_t states = fsm.GetStates().size();
  for (size_t quant = 0; quant < 50; ++quant) {
    const uint8_t byte = size ? tail[quant % size] : static_cast<uint8_t>(quant * 37);
    const size_t pick = byte & 0x1F;
    // One more than the requests: the empty name.
    const eTag name = pick % (requests + 1) < requests ? fsm.GetRequests()[pick % (requests + 1)].name : eTag();
    const eTag& owner = owners[(byte >> 3) % 3];
    switch (byte >> 5) {
      case 0:
      case 1:
      case 2:
      case 3:
        (void)fsm.Request(byte >> 5, name, static_cast<int32_t>(quant % 3), owner);
        break;
      case 4:
        if (quant % 2) {
          fsm.ReleaseRequest(name);
        } else {
          fsm.RequestWithEvent(name, static_cast<int32_t>(quant));
        }
        break;
      case 5:
        fsm.CancelRequests(owner);
        break;
      case 6:
        if (states) (void)fsm.ForceState(fsm.GetStates()[pick % states].name);
        break;
      default:
        if (!fsm.GetSubsets().empty() && (byte & 1))
          fsm.SelectSubset(fsm.GetSubsets()[pick % fsm.GetSubsets().size()].name);
        if (byte & 2) {
          fsm.AddLock(lock);
        } else {
          fsm.RemoveLock(lock);
          fsm.RemoveLock(eTag("anim"));
        }
        break;
    }
    fsm.Update();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("fsm-definition");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t text = 0;
  while (text < size && data[text] != 0) ++text;
  const uint8_t* tail = text < size ? data + text + 1 : data + size;
  const size_t tailSize = text < size ? size - text - 1 : 0;
  try {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    {
      std::string bytes(reinterpret_cast<const char*>(data), text);
      IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
      eSDLReader reader(stream);
      ReadDescription(reader, *actor);
      reader.Close();
    }
    if (Actor::eFsm* fsm = actor->GetFsm(); fsm && fsm->IsLoaded()) {
      fsm->Attach(actor.Get());
      Drive(*fsm, tail, tailSize);
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
