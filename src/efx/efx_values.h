// The typed values of FX definition blocks. Every block of a definition
// carries one value; a parameter is a block without children whose value is
// a number, a text, a colour and so on. Each value is a reflected object that
// declares exactly one property, with the empty name, of its value type, so
// that the property tree lists it with the value editor its hints ask for,
// and the same declaration reads and writes the value's tokens in a
// definition. The template's prototypes and defaults are values as well
// (efx_template.h).
//
// Once a child block is created inside a block, the block's value is told so
// through its function "SetFolder": from then on its hints carry the node
// bit and the property tree lists it as an unnamed entry inside its block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/random_parameter.h"
#include "core/rgba_color.h"
#include "core/tags.h"
#include "dda/param_hints.h"
#include "dda/server.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eSDLReader;
class eSDLWriter;

namespace DDA {
class eValue;
}

namespace EFX {

// The property types of the values that have no type of their own.
struct eEmpty {};
struct eUnregistered {};
struct eSet_string {};
struct eResource {};

class eValueGeneric : public DDA::eServer {
 public:
  // 1 once a child block exists inside the value's block (never cleared).
  uint8_t folder = 0;

  // Every read of a definition frees the values of the last one and makes
  // as many again: a freed value's memory is kept for the next value made
  // on the same thread (dda/recycling_allocator.h).
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size) noexcept;

  // The value's property (unnamed), then the function "SetFolder".
  void DDA_Handle() override;
  void GetText(SharedBuffer& text, DDA::eOperation* operation) override;

  // The declaration's steps for the model's own reading and writing of a
  // definition (efx_model.h), without a request. Unpack: the tokens read,
  // then what follows every operation.
  void Unpack(eSDLReader& reader);
  // Pack: the tokens written when the hints say so, then what follows every
  // operation. True when they were written and the value is listed inside
  // its block, so that what follows starts on a new line.
  bool Pack(eSDLWriter& writer);
  // The function "SetFolder".
  void SetFolder();
  // What follows every operation of the declaration, as when the
  // declaration is passed by a request for something else.
  void Settle() { AfterOperation(); }

  // Takes the content of another value of the same class.
  virtual void CopyFrom(const eValueGeneric& other) = 0;
  // A new value of the same class with the same content.
  std::unique_ptr<eValueGeneric> Clone() const;

  // The value's tokens in a definition. The DDA declaration reads and writes
  // through these; the template reads defaults through ReadTokens.
  virtual void ReadTokens(eSDLReader& reader) = 0;
  virtual void WriteTokens(eSDLWriter& writer) const = 0;
  // The display text of the property tree.
  virtual std::string Text() const = 0;

 protected:
  virtual std::unique_ptr<eValueGeneric> MakeEmptyCopy() const = 0;
  virtual const std::type_info* PropertyType() const = 0;
  virtual DDA::eParamHints Hints() const { return DDA::eParamHints(); }
  virtual void StoreInto(DDA::eValue& value) const = 0;
  virtual void TakeFrom(const DDA::eValue& value) = 0;
  // Runs after every operation of the declaration (the numbers clamp here).
  virtual void AfterOperation() {}
};

template <class T>
class eValue : public eValueGeneric {
 public:
  T data{};

  void CopyFrom(const eValueGeneric& other) override { data = static_cast<const eValue<T>&>(other).data; }
};

// A number with optional limits; every operation of its declaration clamps
// the value (a float that is not a number becomes the minimum).
template <class T>
class eValue_Numeric : public eValue<T> {
 public:
  enum : uint8_t { HasMin = 1, HasMax = 2 };
  uint8_t limits = 0;
  T minimum{};
  T maximum{};

  void CopyFrom(const eValueGeneric& other) override;
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;
  void Clamp();

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Numeric<T>>(); }
  const std::type_info* PropertyType() const override { return &typeid(T); }
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
  void AfterOperation() override { Clamp(); }
};

// Text, written only when not empty.
template <>
class eValue<std::string> : public eValueGeneric {
 public:
  std::string data{};

  void CopyFrom(const eValueGeneric& other) override { data = static_cast<const eValue<std::string>&>(other).data; }
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override { return data; }

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue<std::string>>(); }
  const std::type_info* PropertyType() const override { return &typeid(std::string); }
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

// A resource name of a kind (1 texture, 2 sound, 3 entity), written only when
// not empty; its editor line has a browse button naming the kind's picker.
class eValue_Resource : public eValue<eResource> {
 public:
  enum eKind : int { Texture = 1, Sound = 2, Entity = 3 };
  int kind = 0;
  std::string name;

  void CopyFrom(const eValueGeneric& other) override;
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override { return name; }
  // The picker the browse button opens.
  const char* BrowserName() const;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Resource>(); }
  const std::type_info* PropertyType() const override;
  DDA::eParamHints Hints() const override;
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

// A list of interned names: the prototype of Enum and Set (their value list).
template <>
class eValue<std::vector<eStringKey>> : public eValueGeneric {
 public:
  std::vector<eStringKey> data{};

  void CopyFrom(const eValueGeneric& other) override {
    data = static_cast<const eValue<std::vector<eStringKey>>&>(other).data;
  }
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;
  // The index of the entry named so, without regard to case; -1 when none.
  int Find(std::string_view name) const;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override {
    return std::make_unique<eValue<std::vector<eStringKey>>>();
  }
  const std::type_info* PropertyType() const override { return &typeid(std::vector<eStringKey>); }
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

// One entry of the template's value list, by index (-1 none). An index
// outside the list is kept but not written.
class eValue_Enum : public eValue<int> {
 public:
  eValue_Enum() { data = -1; }
  const eValue<std::vector<eStringKey>>* list = nullptr;  // the template's, not owned

  void CopyFrom(const eValueGeneric& other) override;
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Enum>(); }
  const std::type_info* PropertyType() const override { return &typeid(int); }
  DDA::eParamHints Hints() const override;
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

// Any entries of the template's value list, kept as their text.
class eValue_Set : public eValue<eSet_string> {
 public:
  std::string text;
  const eValue<std::vector<eStringKey>>* list = nullptr;  // the template's, not owned

  void CopyFrom(const eValueGeneric& other) override;
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override { return text; }

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Set>(); }
  const std::type_info* PropertyType() const override { return &typeid(eSet_string); }
  DDA::eParamHints Hints() const override;
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

class eValue_eRGBAColor : public eValue<eRGBAColor> {
 public:
  eValue_eRGBAColor() { data = eRGBAColor(0xFF000000u); }
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_eRGBAColor>(); }
  const std::type_info* PropertyType() const override { return &typeid(eRGBAColor); }
  DDA::eParamHints Hints() const override;
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

template <>
class eValue<eRandomParameter> : public eValueGeneric {
 public:
  eRandomParameter data{};

  void CopyFrom(const eValueGeneric& other) override {
    data = static_cast<const eValue<eRandomParameter>&>(other).data;
  }
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override { return data.ToString(); }

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue<eRandomParameter>>(); }
  const std::type_info* PropertyType() const override { return &typeid(eRandomParameter); }
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

class eValue_Vec2 : public eValue<Vec2> {
 public:
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Vec2>(); }
  const std::type_info* PropertyType() const override { return &typeid(Vec2); }
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

class eValue_Vec3 : public eValue<Vec3> {
 public:
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Vec3>(); }
  const std::type_info* PropertyType() const override { return &typeid(Vec3); }
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue& value) override;
};

// No value: nothing is read or written, a set is ignored.
class eValue_Empty : public eValue<eEmpty> {
 public:
  void CopyFrom(const eValueGeneric&) override {}
  void ReadTokens(eSDLReader&) override {}
  void WriteTokens(eSDLWriter&) const override {}
  std::string Text() const override { return {}; }

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Empty>(); }
  const std::type_info* PropertyType() const override { return &typeid(eEmpty); }
  DDA::eParamHints Hints() const override;
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue&) override {}
};

// The tokens of a block the template does not describe, kept as they were
// read (a quoted string with its quotes and escapes) and written back as they
// are; the editor cannot change them.
class eValue_Unregistered : public eValue<eUnregistered> {
 public:
  std::vector<std::string> tokens;

  void CopyFrom(const eValueGeneric& other) override;
  void ReadTokens(eSDLReader& reader) override;
  void WriteTokens(eSDLWriter& writer) const override;
  std::string Text() const override;

 protected:
  std::unique_ptr<eValueGeneric> MakeEmptyCopy() const override { return std::make_unique<eValue_Unregistered>(); }
  const std::type_info* PropertyType() const override { return &typeid(eUnregistered); }
  DDA::eParamHints Hints() const override;
  void StoreInto(DDA::eValue& value) const override;
  void TakeFrom(const DDA::eValue&) override {}
};

extern template class eValue_Numeric<float>;
extern template class eValue_Numeric<int>;

}  // namespace EFX
