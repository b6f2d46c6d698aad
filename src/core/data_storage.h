// Per-object scratch data: an object that runs on another (an interaction
// action on an entity's handler, a script statement on its execution state)
// keeps its data inside that object, keyed by its own address. The runner is
// the client, the object holding the data the server.
//
// Data that survives a saved game is registered under a kind name and
// rebuilt by that name when the game is loaded:
//
//   static DataStorage::eKindRegistrar<eTexMorph> s_texMorph("tex_morph");
//
// A saved game holds each stored object's kind name and the object's own
// blocks, which its Load and Save read and write through the text data reader
// and writer; the block around them belongs to the server's owner.
#pragma once

#include <map>
#include <memory>
#include <string>

class eSDLReader;
class eSDLWriter;

namespace DataStorage {

// The base of the objects that own stored data; only its address is used.
class eClient {};

// The base of stored data.
class eDataGeneric {
 public:
  eDataGeneric() = default;
  eDataGeneric(const eDataGeneric&) = delete;
  eDataGeneric& operator=(const eDataGeneric&) = delete;
  virtual ~eDataGeneric() = default;

  // The data's part of a saved game. Here, and for data that is never saved,
  // they read and write nothing; each saved kind reads and writes its own.
  virtual void Load(eSDLReader&) {}
  virtual void Save(eSDLWriter&) const {}

  // The registered kind name, or null for data that is never saved.
  virtual const char* KindName() const = 0;
};

// One T that is never saved.
template <class T>
class eDataSingle : public eDataGeneric {
 public:
  const char* KindName() const override { return nullptr; }

  T value{};
};

// One T that is saved under its kind name.
template <class T>
class eDataStoreable : public eDataGeneric {
 public:
  T value{};
};

// One T saved under the name that its eKindRegistrar gave it.
template <class T>
class eData : public eDataStoreable<T> {
 public:
  const char* KindName() const override { return kindName; }

  inline static const char* kindName = nullptr;
};

using eCreator = std::unique_ptr<eDataGeneric> (*)();

// Appends a kind to the registry; called by static initialisers.
void RegisterKind(const char* name, eCreator creator);

// A new data object of the kind of that name (compared without regard to
// case; the first registered wins). An unknown name is the fatal error
// "unknown data "<name>"".
std::unique_ptr<eDataGeneric> Create(const std::string& kindName);

// Registers eData<T> under the name.
template <class T>
struct eKindRegistrar {
  explicit eKindRegistrar(const char* name) {
    eData<T>::kindName = name;
    RegisterKind(name, []() -> std::unique_ptr<eDataGeneric> { return std::make_unique<eData<T>>(); });
  }
};

// The base of the objects that hold data for clients. It owns the data it
// holds and deletes it on Remove, Clear and its own destruction.
class eServer {
 public:
  eServer() = default;
  eServer(const eServer&) = delete;
  eServer& operator=(const eServer&) = delete;
  virtual ~eServer() = default;

  // Stores the data as the client's; data the client already had is deleted.
  // Null data removes the client's data.
  void Set(std::unique_ptr<eDataGeneric> data, const eClient* client);
  // The client's data, or null.
  eDataGeneric* Get(const eClient* client) const;
  // Deletes the client's data; a client without data changes nothing.
  void Remove(const eClient* client);
  void Clear() { data_.clear(); }
  // Every client's data, for the owner that saves it.
  const std::map<const eClient*, std::unique_ptr<eDataGeneric>>& Items() const { return data_; }

 private:
  std::map<const eClient*, std::unique_ptr<eDataGeneric>> data_;
};

}  // namespace DataStorage
