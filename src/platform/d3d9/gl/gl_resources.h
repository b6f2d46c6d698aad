// The resources of the OpenGL back end apart from images (gl_textures.h):
// the counting every object shares, vertex and index buffers (OpenGL buffers
// with a CPU copy that locks hand out and unlocks upload), vertex
// declarations, shaders (compiled from the program text of their function)
// and queries. Every object holds the shared context, so its OpenGL objects
// are deleted in the context that made them even after the device is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9::Gl {

// One count per object: the last Release deletes it.
template <class I>
class tGlObject : public I {
 public:
  explicit tGlObject(std::shared_ptr<eGlContext> context) : context_(std::move(context)) {}
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    if (count_ == 0) return 0;  // a release too many is ignored
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }
  uint32_t Count() const { return count_; }
  eGlContext& Context() const { return *context_; }

 protected:
  std::shared_ptr<eGlContext> context_;
  uint32_t count_ = 0;
};

// The device of a resource, with a reference for the caller; fails once the
// device is gone.
eResult DeviceOf(eGlContext& context, tRef<eDevice9>& device);

// The bytes of a vertex or index buffer.
class eGlBufferStore {
 public:
  eGlBufferStore(eGlContext& context, uint32_t length, uint32_t usage, ePool pool);
  ~eGlBufferStore();
  eGlBufferStore(const eGlBufferStore&) = delete;
  eGlBufferStore& operator=(const eGlBufferStore&) = delete;
  eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags);
  eResult Unlock();
  GLuint Name() const { return name_; }

  eGlContext& context;
  uint32_t usage;
  ePool pool;
  std::vector<uint8_t> bytes;

 private:
  GLuint name_ = 0;
  uint32_t locks_ = 0;
  size_t dirtyBegin_ = SIZE_MAX, dirtyEnd_ = 0;
};

class eGlVertexBuffer final : public tGlObject<eVertexBuffer9> {
 public:
  eGlVertexBuffer(std::shared_ptr<eGlContext> context, uint32_t length, uint32_t usage, uint32_t fvf, ePool pool);
  ~eGlVertexBuffer() override;
  eResourceType GetType() const override { return RTYPE_VERTEXBUFFER; }
  void PreLoad() override {}
  ePool GetPool() const override { return store.pool; }
  eResult GetDevice(tRef<eDevice9>& device) override { return DeviceOf(*context_, device); }
  eResult GetDesc(eVertexBufferDesc& desc) const override;
  eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) override {
    return store.Lock(offset, size, data, flags);
  }
  eResult Unlock() override { return store.Unlock(); }

  eGlBufferStore store;
  uint32_t fvf;
};

class eGlIndexBuffer final : public tGlObject<eIndexBuffer9> {
 public:
  eGlIndexBuffer(std::shared_ptr<eGlContext> context, uint32_t length, uint32_t usage, eFormat format, ePool pool);
  ~eGlIndexBuffer() override;
  eResourceType GetType() const override { return RTYPE_INDEXBUFFER; }
  void PreLoad() override {}
  ePool GetPool() const override { return store.pool; }
  eResult GetDevice(tRef<eDevice9>& device) override { return DeviceOf(*context_, device); }
  eResult GetDesc(eIndexBufferDesc& desc) const override;
  eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) override {
    return store.Lock(offset, size, data, flags);
  }
  eResult Unlock() override { return store.Unlock(); }

  eGlBufferStore store;
  eFormat format;
};

class eGlDeclaration final : public tGlObject<eVertexDeclaration9> {
 public:
  eGlDeclaration(std::shared_ptr<eGlContext> context, std::vector<eVertexElement> list);
  eResult GetDeclaration(eVertexElement* elements, uint32_t& count) const override;
  std::vector<eVertexElement> elements;  // with the end element
};

// A compiled stage. `serial` names it in the device's cache of linked
// programs, which forgets it when the shader goes.
struct eGlStage {
  std::vector<uint32_t> function;
  std::string body;  // the program text the stage was compiled from
  GLuint shader = 0;
  uint64_t serial = 0;
};

class eGlVertexShader final : public tGlObject<eVertexShader9> {
 public:
  eGlVertexShader(std::shared_ptr<eGlContext> context, eGlStage stage);
  ~eGlVertexShader() override;
  eResult GetFunction(void* data, uint32_t& size) const override;
  eGlStage stage;
};

class eGlPixelShader final : public tGlObject<ePixelShader9> {
 public:
  eGlPixelShader(std::shared_ptr<eGlContext> context, eGlStage stage);
  ~eGlPixelShader() override;
  eResult GetFunction(void* data, uint32_t& size) const override;
  eGlStage stage;
};

// Compiles a whole stage source; the shader, or 0 and the compiler's log.
GLuint CompileStage(const eGlFunctions& gl, GLenum kind, const std::string& source, std::string& log);

// Occlusion queries count the samples that pass between their marks; event
// queries are fences.
class eGlQuery final : public tGlObject<eQuery9> {
 public:
  eGlQuery(std::shared_ptr<eGlContext> context, eQueryType type);
  ~eGlQuery() override;
  eQueryType GetType() const override { return type_; }
  uint32_t GetDataSize() const override { return 4; }
  eResult Issue(uint32_t flags) override;
  eResult GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  eQueryType type_;
  GLuint query_ = 0;
  GLsync fence_ = nullptr;
  bool begun_ = false;
  bool issued_ = false;
};

}  // namespace D3D9::Gl
