#include "dda/server.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "core/error.h"
#include "core/format.h"
#include "core/shared_buffer.h"
#include "dda/operation_record.h"
#include "dda/server_value.h"
#include "dda/value.h"
#include "io/memory_stream.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

namespace {

// Keeps tagged blocks ("{#name ...}": disabled vector items) visible while a
// server reads, and balances the reader's stack on every way out.
class eKeepTags {
 public:
  explicit eKeepTags(eSDLReader& reader) : reader_(reader) { reader_.PushKeepTags(1); }
  ~eKeepTags() { reader_.PopKeepTags(); }
  eKeepTags(const eKeepTags&) = delete;
  eKeepTags& operator=(const eKeepTags&) = delete;

 private:
  eSDLReader& reader_;
};

// The blocks the calling thread is reading through servers, one inside
// another.
thread_local int t_propertyDepth = 0;

bool IsName(int32_t kind) {
  return kind == eSDLToken::Ident || kind == eSDLToken::Keyword || kind == eSDLToken::String;
}

// One unpack request; a declaration that does not serve it reads nothing,
// so it can be asked again with other flags.
bool UnpackOnce(eServer& server, eSDLReader& reader, const ePath& path, bool group, uint32_t flags) {
  eRequest request;
  request.mode = eRequest::Unpack | flags;
  request.target = path;
  request.target.SetGroup(group);
  request.argument = &reader;
  server.DDA_Handle();
  return request.IsHandled();
}

// The number of servers marked in eEditedServers, kept outside it so that
// a server's destructor tells there are none (nearly always) without
// reaching the set through its function-local static.
std::atomic<size_t> g_markedCount{0};

// The servers set since their marks were last cleared. A plain server has
// nowhere to keep a mark of its own, and a document whose plain value was
// edited must still ask before its changes are dropped.
class eEditedServers {
 public:
  static eEditedServers& Get() {
    // Never destroyed: servers that are static objects end after it would.
    static eEditedServers* edited = new eEditedServers();
    return *edited;
  }
  void Mark(const eServer& server) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!servers_.insert(&server).second) return;
    g_markedCount.fetch_add(1, std::memory_order_relaxed);
    BucketOf(server).fetch_add(1, std::memory_order_relaxed);
  }
  bool Has(const eServer& server) {
    if (!MayHold(server)) return false;
    const std::lock_guard<std::mutex> hold(lock_);
    return servers_.contains(&server);
  }
  void Forget(const eServer& server) {
    if (!MayHold(server)) return;
    const std::lock_guard<std::mutex> hold(lock_);
    if (servers_.erase(&server) == 0) return;
    g_markedCount.fetch_sub(1, std::memory_order_relaxed);
    BucketOf(server).fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  // The servers marked are counted in all (above) and by their address's bucket: a
  // server is not marked while either counts none, so that nearly every
  // server (every dialog among them) is destroyed without the lock and the
  // look-up, also once some server is marked.
  bool MayHold(const eServer& server) {
    return g_markedCount.load(std::memory_order_relaxed) != 0 && BucketOf(server).load(std::memory_order_relaxed) != 0;
  }
  static constexpr size_t kBuckets = 4096;
  std::atomic<uint32_t>& BucketOf(const eServer& server) {
    const auto address = reinterpret_cast<uintptr_t>(&server);
    return buckets_[((address >> 4) * 0x9E3779B97F4A7C15ull) >> 52];
  }

  std::mutex lock_;
  std::unordered_set<const eServer*> servers_;
  std::atomic<uint32_t> buckets_[kBuckets] = {};
};

}  // namespace

eServer::~eServer() {
  if (g_markedCount.load(std::memory_order_relaxed) != 0) eEditedServers::Get().Forget(*this);
}

bool Get(eServer& server, const ePath& path, eValue& value, const std::type_info* type) {
  eRequest request;
  request.mode = eRequest::Get;
  request.target = path;
  request.argument = &value;
  request.type = type;
  server.DDA_Handle();
  return request.IsHandled();
}

bool Set(eServer& server, const ePath& path, const eValue& value, const std::type_info* type) {
  eRequest request;
  request.mode = eRequest::Set;
  request.target = path;
  // Without the echo bit a set only reads the value.
  request.argument = const_cast<eValue*>(&value);
  request.type = type;
  server.DDA_Handle();
  if (!request.IsHandled()) return false;
  eEditedServers::Get().Mark(server);
  return true;
}

bool SetEntry(eServer& server, eListEntry& entry, const std::type_info* type) {
  return Set(server, entry.path, entry.value, type);
}

bool SetFromEditor(eServer& server, eListEntry& entry) {
  eRequest request;
  request.mode = eRequest::Set | eRequest::Echo | eRequest::WantText;
  request.target = entry.path;
  request.argument = &entry.value;
  server.DDA_Handle();
  if (!request.IsHandled()) return false;
  eEditedServers::Get().Mark(server);
  return true;
}

void Pack(eServer& server, eSDLWriter& writer) {
  eRequest request;
  request.mode = eRequest::Pack;
  request.argument = &writer;
  server.DDA_Handle();
}

void Unpack(eServer& server, eSDLReader& reader) {
  eKeepTags keep(reader);
  UnpackBlocks(server, reader, ePath());
}

void UnpackBlocks(eServer& server, eSDLReader& reader, const ePath& path) {
  if (!reader.Peek(eSDLToken::BlockStart) && !reader.Peek(eSDLToken::BlockEnd)) UnpackValue(server, reader, path);

  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eUnpackDepth depth;
    ePath sub = path;
    sub.Push(ReadBlockName(reader));
    sub.SetGroup(true);

    if (!reader.Peek(eSDLToken::BlockStart)) {
      UnpackValue(server, reader, sub);
      // A group with a value of its own writes its properties behind it.
      if (reader.Peek(eSDLToken::BlockStart)) UnpackBlocks(server, reader, sub);
    } else if (!UnpackProperty(server, reader, sub, false)) {
      UnpackBlocks(server, reader, sub);  // the name is a group
    }

    if (!reader.Peek(eSDLToken::BlockEnd)) SkipUnreadData(reader, sub);
    reader.ExpectBlockEnd();
  }
}

eUnpackDepth::eUnpackDepth() {
  if (t_propertyDepth >= kMaxPropertyDepth) {
    ERROR_RAISE(eFormat("Property blocks are nested more than %1% deep") << kMaxPropertyDepth);
  }
  ++t_propertyDepth;
}

eUnpackDepth::~eUnpackDepth() { --t_propertyDepth; }

std::string_view ReadBlockName(eSDLReader& reader) {
  const eSDLToken& name = reader.Next();
  if (!IsName(name.kind)) ERROR_REPORT("unexpected token");
  return name.text;
}

void SkipUnreadData(eSDLReader& reader, const ePath& path) {
  ERROR_WARNING_FMT(eFormat("Unreaded data detected in value of property \"%1%\"") << path.ToString());
  reader.SkipBlock(true);
}

void UnpackValue(eServer& server, eSDLReader& reader, const ePath& path) {
  if (UnpackOnce(server, reader, path, false, eRequest::DeclaredOnly) ||
      UnpackOnce(server, reader, path, true, eRequest::DeclaredOnly) || UnpackOnce(server, reader, path, false, 0) ||
      UnpackOnce(server, reader, path, true, 0)) {
    return;
  }
  ERROR_WARNING_FMT(eFormat("Property \"%1%\" is obsolete") << path.ToString());
  if (!reader.Peek(eSDLToken::End)) reader.SkipBlock(true);
}

bool UnpackProperty(eServer& server, eSDLReader& reader, const ePath& path, bool group) {
  return UnpackOnce(server, reader, path, group, eRequest::DeclaredOnly) || UnpackOnce(server, reader, path, group, 0);
}

void CopyProperties(eServer& target, eServer& source) {
  IO::eMemoryStream stream(256);
  {
    eSDLWriter writer(stream);
    Pack(source, writer);
    writer.Close();
  }
  stream.Seek(0);
  eSDLReader reader(stream);
  if (!reader.Peek(eSDLToken::End)) Unpack(target, reader);
  reader.Close();
}

bool IsModified(eServer& server) {
  eRequest request;
  request.mode = eRequest::IsModified;
  request.result = 0;
  server.DDA_Handle();
  return request.result != 0 || eEditedServers::Get().Has(server);
}

void ClearModified(eServer& server) {
  eEditedServers::Get().Forget(server);
  eRequest request;
  request.mode = eRequest::ClearModified;
  server.DDA_Handle();
}

void ReportServerText(eServer* server) {
  eOperation* operation = CurrentOperation();
  if (!operation || !operation->text || !operation->WantsText()) return;
  ServerToText(server, operation->text, operation->hints);
}

}  // namespace DDA
