// The spatial storage: the broad phase of the whole program. It keeps the
// bounds of bounding objects and answers two questions cheaply: which stored
// objects overlap a given one now, and which pairs of stored objects began,
// went on or ceased to overlap since the last quant. Clients never see its
// insides; each stored object is a client-owned handle (eHandle) carrying the
// object, its filter bits, the events it wants and its own contact list.
//
// How it works. Four structures are kept consistent by every operation:
//  1. Sweep and prune on x and y: one sorted list of interval endpoints per
//     axis. Moving a handle walks its endpoints to their new places; each
//     endpoint of another handle passed on the way may start or end the
//     pair's overlap on that axis.
//  2. The candidate pairs: exactly the pairs of handles whose stored
//     intervals overlap on both x and y (strictly: touching intervals do not
//     overlap). Each pair word carries the overlap found by this pass and by
//     the previous one. 1024 buckets chosen by the low 5 bits of both ids.
//  3. The handle table: a 15-bit id names each registered handle; ids are
//     reused lowest first.
//  4. An area pyramid (area_pyramid.h) of every registered handle but the
//     anchors, by the centre of its bounds, for queries from handles that are
//     not registered.
// A 5 x 5 grid of anchor handles (spheres of radius 5, ids 0-24, no category
// and no mask, so never found and never told anything) is spread through the
// lists. A handle registered with a hint starts as a copy of the hinted one,
// copying its pairs and its places in the lists, and sweeps from there to its
// own bounds. One registered without a hint takes its pairs from the pyramid
// (every entry whose stored bounds overlap its own on x and y) and the
// anchors, and each of its endpoints is walked into its list from the nearest
// endpoint of the handles the pyramid keeps around its centre or of the
// anchor of its place: it passes only the few endpoints in between, where a
// sweep from an anchor would pass a fifth of the list. Both ways give the
// same pairs and the same order of the lists.
//
// The overlap pass (Update, once per quant on the main storage) walks the
// pairs bucket by bucket, tests exactly only the pairs with a moved handle,
// and delivers begin, continue and end events in that order of walking, so
// the events of a quant never depend on addresses.
//
// The endpoint lists order equal values so that a maximum comes before a
// minimum: the lists then agree with the strict overlap tests, and a handle
// that only touches another never pairs with it.
//
// All operations run on one thread (the quant step); the scratch lists they
// share are checked to be used from one thread and never re-entered (a
// listener may not change a storage while it is being told of an event).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/bounding_volume.h"
#include "math/box3.h"
#include "math/vec3.h"

class eBoundingObject;

namespace SpatialPyramid {
class eAreaPyramid;
}

class eSpatialStorage {
 public:
  class eHandle;

  enum eEvent : int32_t { kBegin = 0, kContinue = 1, kEnd = 2 };

  struct eContact {
    int32_t side = 0;
    eHandle* partner = nullptr;
  };

  // Told of every event a handle receives, after its contact list changed.
  class eListener {
   public:
    virtual ~eListener() = default;
    virtual void OnEvent(eHandle& handle, eHandle& partner, eEvent event, int32_t side) = 0;
  };

  static constexpr int32_t kMaxHandles = 32768;  // ids are 15 bits
  static constexpr int32_t kAnchorColumns = 5;
  static constexpr int32_t kAnchorRows = 5;
  static constexpr float kAnchorRadius = 5.0f;
  static constexpr int32_t kPyramidLevels = 7;
  static constexpr int32_t kBuckets = 1024;

  eSpatialStorage();
  eSpatialStorage(const eSpatialStorage&) = delete;
  eSpatialStorage& operator=(const eSpatialStorage&) = delete;
  virtual ~eSpatialStorage();

  // Prepares the storage over the map box (after clearing what it held) and
  // registers the anchors.
  void Init(const Box3& mapBox);
  // Empties the table, the pairs, the lists and the pyramid and destroys the
  // anchors. Client handles are not touched: they count as unregistered
  // afterwards. A cleared storage answers queries as empty and is used again
  // after Init.
  void Clear();

  // Registers the handle and returns its id. hint is the id of a registered
  // handle whose bounds are near, or -1 (a hint naming no registered handle
  // counts as -1). Fatal "Spatial storage full" when every id is taken,
  // "Invalid ID" when the handle is registered already.
  int32_t Insert(eHandle& handle, int32_t hint);
  // Fatal "Invalid ID" unless the handle is registered here. Partners whose
  // pair overlapped at the last pass are told its end (side 1).
  void Remove(eHandle& handle);
  // After the handle's bounding object changed. Fatal "Invalid ID" unless
  // registered here.
  void Move(eHandle& handle);
  // After the handle's enabled flag changed.
  void SetEnabled(eHandle& handle);
  // Appends the enabled handles that overlap the handle's object and whose
  // category meets its mask: through the pyramid for an unregistered handle,
  // from its pairs for a registered one (whose own enabled flag is not
  // asked).
  void Query(const eHandle& handle, std::vector<eHandle*>& out);
  // The overlap pass.
  void Update();

  // Null for none.
  void SetListener(eListener* listener) { listener_ = listener; }

  const Box3& MapBox() const { return mapBox_; }
  // Whether Init has given the storage a map box since it was made or last
  // cleared: only then may handles be registered.
  bool HasWorld() const;
  // The registered handle with the id, or null.
  eHandle* HandleAt(int32_t id) const;
  // Whether the pair is a candidate (its bounds overlap on x and y).
  bool HasPair(int32_t a, int32_t b) const;
  size_t PairCount() const;
  const eHandle& Anchor(int32_t index) const;

 private:
  struct eEndpoint {
    eEndpoint* next = nullptr;
    eEndpoint* prev = nullptr;
    float value = 0.0f;
    uint32_t word = 0;  // bit 31 set for a minimum; bits 0-30 the handle's id
    // The handle's stored interval on the other axis, so that a sweep passing
    // this endpoint can tell without looking the handle up whether the two
    // overlap there.
    float otherMin = 0.0f;
    float otherMax = 0.0f;
  };
  // The nodes of one list live in blocks: a walk along the list then reads
  // neighbouring memory as long as the blocks hold the nodes in list order,
  // which Compact restores once the sweeps have mixed them up.
  struct eEndpointList {
    eEndpoint head;  // the sentinel of a circular list
    int32_t count = 0;
    std::vector<std::unique_ptr<eEndpoint[]>> blocks;
    size_t lastBlockUsed = 0;
    size_t lastBlockSize = 0;
    std::vector<eEndpoint*> spare;  // released nodes, used again first
    int64_t disorder = 0;           // endpoints passed since the last Compact
  };
  friend class eHandle;

  eHandle* Registered(const eHandle& handle) const;
  int32_t AllocateId(eHandle& handle);
  int32_t FindAnchor(float xMin, float xMax, float yMin, float yMax) const;
  // Registers a handle that has no hint, once the anchors are in (see the
  // top of this file).
  void PlaceWithoutHint(eHandle& handle, const Box3& box);
  void BuildAnchors(int32_t columns, int32_t rows);

  static void Link(eEndpoint* node, eEndpoint* before);
  // Links the node in at its place in the list's order, walking there from
  // start; returns how many endpoints it passed.
  static int64_t LinkInOrder(eEndpointList& list, eEndpoint* node, eEndpoint* start);
  static void Unlink(eEndpoint* node);
  static eEndpoint* NewNode(eEndpointList& list);
  static void ReleaseNode(eEndpointList& list, eEndpoint* node);
  void ClearList(eEndpointList& list);
  // Copies the list's nodes into one block in list order and points the
  // handles' records at the copies.
  void Compact(int32_t axis);

  // Moves the handle's endpoints on one axis to the new interval.
  void Sweep(eHandle& handle, int32_t axis, float newMin, float newMax);
  // The pair of the handle and the one owning an endpoint just passed:
  // present exactly when their current intervals overlap on both axes.
  void Reconsider(eHandle& handle, int32_t axis, const eEndpoint& passed);

  // Pair set.
  static int32_t Bucket(int32_t smaller, int32_t larger) { return (larger & 31) * 32 + (smaller & 31); }
  static uint32_t PairKey(int32_t a, int32_t b);
  // The index of the pair in its bucket, or -1.
  int32_t FindPair(int32_t bucket, uint32_t key) const;
  void AddPair(int32_t a, int32_t b);
  void RemovePair(int32_t a, int32_t b);
  // The 63 buckets where an id can stand, in increasing order.
  static void BucketsOf(int32_t id, int32_t (&out)[63]);

  // Tells a handle of an event about a partner; 1 when the handle is
  // interested in the partner (its mask meets the partner's category).
  int32_t Deliver(eHandle& handle, eHandle& partner, uint32_t eventBits, int32_t side);

  Box3 mapBox_;
  std::unique_ptr<SpatialPyramid::eAreaPyramid> pyramid_;

  bool building_ = false;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  float cellWidth_ = 0.0f;
  float cellHeight_ = 0.0f;
  std::vector<eBoundingSphere3> anchorSpheres_;
  std::vector<eHandle> anchors_;

  std::vector<eHandle*> table_;
  int32_t lowestFree_ = 0;

  std::vector<std::vector<uint32_t>> buckets_;
  eEndpointList lists_[2];
  eListener* listener_ = nullptr;
};

class eSpatialStorage::eHandle {
 public:
  enum eFlag : uint32_t {
    kWantsBegin = 1u << 0,
    kWantsContinue = 1u << 1,
    kWantsEnd = 1u << 2,
    kFlag3 = 1u << 3,  // carried with the settings, read by nothing here
    kEnabled = 1u << 4,
    kKeepsContacts = 1u << 5,
  };
  static constexpr uint32_t kSettingFlags = 0x3F;

  // No storage, no object, category and mask 0, enabled, unregistered.
  eHandle();
  // Copies every field, the contacts included. A copy of a registered handle
  // is not registered itself: only the original is in the storage's table.
  eHandle(const eHandle& other);
  // The same; assigning to a registered handle is the fatal error "Invalid
  // ID" (the table would keep a handle whose fields changed under it).
  eHandle& operator=(const eHandle& other);
  // Unregisters the handle first when it is still registered.
  ~eHandle();

  // Set on a default handle.
  void Init(eSpatialStorage* storage, eBoundingObject* object, uint32_t category, uint32_t mask);
  // Re-targets an unregistered handle: the four values, the user word
  // cleared, enabled with no events and no contact list. Fatal "Invalid ID"
  // on a registered handle.
  void Set(eSpatialStorage* storage, eBoundingObject* object, uint32_t category, uint32_t mask);
  // Storage, category, mask, flag bits 0-5 and the user byte of another
  // handle; the object, id and contacts stay.
  void CopySettings(const eHandle& other);
  // Points the handle at another object, keeping everything else; a
  // registered handle's storage sees the new bounds at its next Update.
  void SetObject(eBoundingObject* object) { object_ = object; }

  // Insert into the storage; the id is also kept here.
  int32_t Register(int32_t hint);
  // Remove from the storage, then empty the contact list.
  void Unregister();
  // After the bounding object changed.
  void Update();
  void SetEnabled(bool enabled);
  void Query(std::vector<eHandle*>& out) const;
  // Frees the contact list (unregistering first when still registered).
  void Destroy();

  eSpatialStorage* GetStorage() const { return storage_; }
  eBoundingObject* GetObject() const { return object_; }
  uint32_t GetCategory() const { return category_; }
  uint32_t GetMask() const { return mask_; }
  uint32_t GetFlags() const { return flags_; }
  // The event wishes and the contact list switch (bits 0-3 and 5); the
  // enabled bit goes through SetEnabled.
  void SetEventFlags(uint32_t flags) { flags_ = (flags_ & kEnabled) | (flags & kSettingFlags & ~kEnabled); }
  bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
  uint32_t GetUserWord() const { return user_; }
  void SetUserWord(uint32_t user) { user_ = user; }
  uint8_t GetUserByte() const { return userByte_; }
  void SetUserByte(uint8_t user) { userByte_ = user; }
  int32_t GetId() const { return id_; }
  // Whether the storage's table holds this handle under its id.
  bool IsRegistered() const;
  const std::vector<eContact>& Contacts() const { return contacts_; }

 private:
  friend class eSpatialStorage;

  struct eAxisRecord {
    float min = 0.0f;
    float max = 0.0f;
    eEndpoint* minNode = nullptr;
    eEndpoint* maxNode = nullptr;
  };
  struct eZRecord {
    float min = 0.0f;
    float max = 0.0f;
  };

  // The centre of the stored intervals: where the pyramid keeps the handle.
  Vec3 StoredCentre() const;

  eSpatialStorage* storage_ = nullptr;
  eBoundingObject* object_ = nullptr;
  uint32_t user_ = 0;
  uint32_t category_ = 0;
  uint32_t mask_ = 0;
  uint32_t flags_ = kEnabled;
  uint8_t userByte_ = 255;
  int32_t id_ = -1;
  eAxisRecord axes_[2];
  eZRecord z_;
  bool moved_ = true;
  std::vector<eContact> contacts_;
};
