/*
 * Implements the device's buffers, vertex declarations, shaders and queries on OpenGL objects,
 * which share one context. A buffer keeps its contents in memory: Lock hands out a pointer into
 * them and records the range to be written, and the last Unlock sends that range to OpenGL.
 * Default-pool buffers and all queries enter themselves in the context's defaultPool and leave it
 * when destroyed. A query goes through Issue and then GetData, with the context's activeOcclusion
 * naming the one that is counting.
 */
#include "platform/d3d9/gl/gl_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/shader_tokens.h"

namespace D3D9::Gl {

// Leaves the output as it was and fails when the context has no device, so callers must check the
// result before using it.
eResult DeviceOf(eGlContext& context, tRef<eDevice9>& device) {
  if (!context.device) return ERR_INVALIDCALL;
  device = tRef<eDevice9>(static_cast<eDevice9*>(context.device));
  return OK;
}

// --- Buffers -----------------------------------------------------------------------

eGlBufferStore::eGlBufferStore(eGlContext& owner, uint32_t length, uint32_t bufferUsage, ePool bufferPool)
    : context(owner), usage(bufferUsage), pool(bufferPool), bytes(length, 0) {
  const eGlFunctions& gl = context.Use();
  gl.GenBuffers(1, &name_);
  // Index data is uploaded through this target too. Unlike the element array target, it is not
  // part of the bound vertex array, so no draw state changes.
  gl.BindBuffer(GL_ARRAY_BUFFER, name_);
  // The memory copy starts as zeros and is uploaded at once, so both copies agree before the first
  // Lock.
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), bytes.data(),
                (usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  if (pool == POOL_DEFAULT) context.defaultBytes += length;
}

eGlBufferStore::~eGlBufferStore() {
  context.Use().DeleteBuffers(1, &name_);
  // Subtracts no more than is counted, so the total stops at zero instead of wrapping.
  if (pool == POOL_DEFAULT) context.defaultBytes -= std::min<uint64_t>(bytes.size(), context.defaultBytes);
}

// A size of 0 means up to the buffer's end. The sum is made in 64 bits: offset 0xFFFFFFF0 plus
// size 0x20 is 0x100000010 and fails the check, where 32 bits would wrap to 0x10 and pass.
eResult eGlBufferStore::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  const uint64_t end = size == 0 ? bytes.size() : static_cast<uint64_t>(offset) + size;
  if (offset > bytes.size() || end > bytes.size()) return ERR_INVALIDCALL;
  data = bytes.data() + offset;
  ++locks_;
  // A read-only lock counts as a lock but adds nothing to the upload.
  if (!(flags & LOCK_READONLY)) {
    // Overlapping locks share one range: locking bytes 0 to 16 and then 64 to 80 uploads 0 to 80
    // in a single call.
    dirtyBegin_ = std::min<size_t>(dirtyBegin_, offset);
    dirtyEnd_ = std::max<size_t>(dirtyEnd_, static_cast<size_t>(end));
  }
  return OK;
}

eResult eGlBufferStore::Unlock() {
  if (locks_ == 0) return ERR_INVALIDCALL;
  // The upload waits for the last of the nested locks, as the others may still be writing through
  // their pointers.
  if (--locks_ == 0 && dirtyEnd_ > dirtyBegin_) {
    const eGlFunctions& gl = context.Use();
    gl.BindBuffer(GL_ARRAY_BUFFER, name_);
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(dirtyBegin_),
                     static_cast<GLsizeiptr>(dirtyEnd_ - dirtyBegin_), bytes.data() + dirtyBegin_);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // This is the empty range: the next Lock's minimum and maximum then take its own bounds, and
    // begin above end means nothing to send.
    dirtyBegin_ = SIZE_MAX;
    dirtyEnd_ = 0;
  }
  return OK;
}

// The base takes the context first because the store is built from it. Destruction runs the other
// way, so the store can still delete its OpenGL buffer through the context.
eGlVertexBuffer::eGlVertexBuffer(std::shared_ptr<eGlContext> context, uint32_t length, uint32_t usage,
                                 uint32_t vertexFormat, ePool pool)
    : tGlObject(std::move(context)), store(*context_, length, usage, pool), fvf(vertexFormat) {
  if (pool == POOL_DEFAULT) context_->defaultPool.insert(this);
}

// Buffers of other pools were not entered, so for them this removes nothing.
eGlVertexBuffer::~eGlVertexBuffer() { context_->defaultPool.erase(this); }

eResult eGlVertexBuffer::GetDesc(eVertexBufferDesc& desc) const {
  desc.format = FMT_UNKNOWN;
  desc.type = RTYPE_VERTEXBUFFER;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.size = static_cast<uint32_t>(store.bytes.size());
  desc.fvf = fvf;
  return OK;
}

eGlIndexBuffer::eGlIndexBuffer(std::shared_ptr<eGlContext> context, uint32_t length, uint32_t usage,
                               eFormat indexFormat, ePool pool)
    : tGlObject(std::move(context)), store(*context_, length, usage, pool), format(indexFormat) {
  if (pool == POOL_DEFAULT) context_->defaultPool.insert(this);
}

eGlIndexBuffer::~eGlIndexBuffer() { context_->defaultPool.erase(this); }

eResult eGlIndexBuffer::GetDesc(eIndexBufferDesc& desc) const {
  desc.format = format;
  desc.type = RTYPE_INDEXBUFFER;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.size = static_cast<uint32_t>(store.bytes.size());
  return OK;
}

// --- Declarations and shaders ------------------------------------------------------------

eGlDeclaration::eGlDeclaration(std::shared_ptr<eGlContext> context, std::vector<eVertexElement> list)
    : tGlObject(std::move(context)), elements(std::move(list)) {}

// With a null pointer this just reports the number of elements. Otherwise count gives the room on
// entry and the number copied on return: for 4 elements, a count of 3 fails and stays 3, while 8
// copies 4 and becomes 4.
eResult eGlDeclaration::GetDeclaration(eVertexElement* out, uint32_t& count) const {
  if (out) {
    if (count < elements.size()) return ERR_INVALIDCALL;
    std::copy(elements.begin(), elements.end(), out);
  }
  count = static_cast<uint32_t>(elements.size());
  return OK;
}

namespace {

// The device is told the stage's serial before the shader goes. A shader object can outlive the
// device, hence the test.
void ForgetStage(eGlContext& context, const eGlStage& stage) {
  if (context.device) context.device->ForgetStage(stage.serial);
  context.Use().DeleteShader(stage.shader);
}

}  // namespace

// Fills the log on success as well, so warnings reach the caller, who owns the returned shader and
// must delete it. A failed shader is deleted here.
GLuint CompileStage(const eGlFunctions& gl, GLenum kind, const std::string& source, std::string& log) {
  const GLuint shader = gl.CreateShader(kind);
  const GLchar* text = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  gl.ShaderSource(shader, 1, &text, &length);
  gl.CompileShader(shader);
  GLint compiled = GL_FALSE, logLength = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  // Leaves room for the terminator even when the reported length is 0; the resize below then cuts
  // the text at that terminator.
  log.assign(static_cast<size_t>(std::max(logLength, 1)), '\0');
  gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  if (compiled != GL_TRUE) {
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

eGlVertexShader::eGlVertexShader(std::shared_ptr<eGlContext> context, eGlStage compiled)
    : tGlObject(std::move(context)), stage(std::move(compiled)) {}

eGlVertexShader::~eGlVertexShader() { ForgetStage(*context_, stage); }

eResult eGlVertexShader::GetFunction(void* data, uint32_t& size) const {
  return CopyShaderFunction(stage.function, data, size);
}

eGlPixelShader::eGlPixelShader(std::shared_ptr<eGlContext> context, eGlStage compiled)
    : tGlObject(std::move(context)), stage(std::move(compiled)) {}

eGlPixelShader::~eGlPixelShader() { ForgetStage(*context_, stage); }

eResult eGlPixelShader::GetFunction(void* data, uint32_t& size) const {
  return CopyShaderFunction(stage.function, data, size);
}

// --- Queries ------------------------------------------------------------------------------

eGlQuery::eGlQuery(std::shared_ptr<eGlContext> context, eQueryType type) : tGlObject(std::move(context)), type_(type) {
  // An event query has no query object; Issue makes it a fence instead.
  if (type_ == QUERYTYPE_OCCLUSION) context_->Use().GenQueries(1, &query_);
  // Queries are default-pool objects: a reset needs them released.
  context_->defaultPool.insert(this);
}

eGlQuery::~eGlQuery() {
  const eGlFunctions& gl = context_->Use();
  // A query destroyed while counting must be ended first, or activeOcclusion would point at a dead
  // object.
  if (context_->activeOcclusion == this) {
    gl.EndQuery(GL_SAMPLES_PASSED);
    context_->activeOcclusion = nullptr;
  }
  if (query_) gl.DeleteQueries(1, &query_);
  if (fence_) gl.DeleteSync(fence_);
  context_->defaultPool.erase(this);
}

// Begin is handled before end, so a call with both flags on an occlusion query opens and closes an
// empty count.
eResult eGlQuery::Issue(uint32_t flags) {
  const eGlFunctions& gl = context_->Use();
  if (flags & ISSUE_BEGIN) {
    // An event marks a single point in the command stream, so it has an end but no begin.
    if (type_ == QUERYTYPE_EVENT) return ERR_INVALIDCALL;
    // OpenGL counts one occlusion query at a time: a new one ends the other.
    if (context_->activeOcclusion) {
      gl.EndQuery(GL_SAMPLES_PASSED);
      context_->activeOcclusion = nullptr;
    }
    gl.BeginQuery(GL_SAMPLES_PASSED, query_);
    context_->activeOcclusion = this;
    begun_ = true;
    issued_ = false;
  }
  if (flags & ISSUE_END) {
    if (type_ == QUERYTYPE_EVENT) {
      // Each end replaces the earlier fence, so GetData answers for the latest one.
      if (fence_) gl.DeleteSync(fence_);
      fence_ = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    } else if (begun_) {
      // If another query's begin has already ended this one, there is nothing left to end, and its
      // result covers the draws up to that point.
      if (context_->activeOcclusion == this) {
        gl.EndQuery(GL_SAMPLES_PASSED);
        context_->activeOcclusion = nullptr;
      }
    } else {
      // An end without a begin counts nothing.
      gl.BeginQuery(GL_SAMPLES_PASSED, query_);
      gl.EndQuery(GL_SAMPLES_PASSED);
    }
    begun_ = false;
    issued_ = true;
  }
  return OK;
}

// Returns S_FALSE while the result is pending. A null data pointer asks for the status alone.
eResult eGlQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  if (data && size < GetDataSize()) return ERR_INVALIDCALL;
  if (begun_) return ERR_INVALIDCALL;
  const eGlFunctions& gl = context_->Use();
  // This is the answer for an event that has been reached, or that was never issued and so has no
  // fence; an occlusion query overwrites it with its sample count.
  uint32_t value = 1;
  if (type_ == QUERYTYPE_EVENT) {
    if (fence_) {
      // A timeout of 0 makes this a poll that returns at once.
      const GLenum state = gl.ClientWaitSync(fence_, (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
      if (state == GL_TIMEOUT_EXPIRED) {
        if (!(flags & GETDATA_FLUSH)) return S_FALSE;
        // A flushing poll waits for the commands in flight once: the
        // software renderer may not start them before that.
        gl.Finish();
      }
    }
  } else {
    if (!issued_) return ERR_INVALIDCALL;
    GLuint available = GL_FALSE;
    gl.GetQueryObjectuiv(query_, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
      if (!(flags & GETDATA_FLUSH)) return S_FALSE;
      // Finish returns once all earlier commands are done, so the result is asked for again
      // instead of making the caller poll once more.
      gl.Finish();
      gl.GetQueryObjectuiv(query_, GL_QUERY_RESULT_AVAILABLE, &available);
      if (!available) return S_FALSE;
    }
    gl.GetQueryObjectuiv(query_, GL_QUERY_RESULT, &value);
  }
  if (data) std::memcpy(data, &value, sizeof value);
  return OK;
}

}  // namespace D3D9::Gl
