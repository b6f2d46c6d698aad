/*
 * Reads binary animation files into a bone map, a flat array of keys and a list of events, and
 * offers the frame search and key conversion that sampling needs. The loader checks the header,
 * reads the bone map and then takes frame chunks in either a tagged or a compact layout. Each
 * frame starts as a copy of the pose before it and is then overwritten by its own records, so it
 * ends up with a full set of keys. Key slots are handed out in the first frame only, which gives
 * all frames the same layout. An object can be loaded once.
 */
#include "bone/binary_animation.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/stream.h"
#include "platform/little_endian.h"

namespace {

// Puts the first character in the lowest byte, to match tags read as little-endian words: "EANM"
// becomes 0x4D4E4145. The array size of 5 admits only four-character literals.
constexpr uint32_t AnimationTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t kTagEanm = AnimationTag("EANM");
constexpr uint32_t kTagFrms = AnimationTag("FRMS");
constexpr uint32_t kTagBmap = AnimationTag("BMAP");
constexpr uint32_t kTagFrmn = AnimationTag("FRMN");
constexpr uint32_t kTagFrm2 = AnimationTag("FRM2");
constexpr uint32_t kTagBone = AnimationTag("BONE");
constexpr uint32_t kTagMatr = AnimationTag("MATR");
constexpr uint32_t kTagVisi = AnimationTag("VISI");
constexpr uint32_t kTagMesh = AnimationTag("MESH");

constexpr int32_t kMinVersion = 0x30000;
// Keeps every bone index within the single byte used by compact records and by eEvent::bone.
constexpr int32_t kMaxBones = 255;
// X x Y must match Z (or -Z) this closely for a rotation.
constexpr float kOrthogonalTolerance = 0.001f;

// Compact record flags.
constexpr uint32_t kCompactPosition = 0x0001;
constexpr uint32_t kCompactRotation = 0x0002;
// Takes effect only in the record that creates the bone's key slot.
constexpr uint32_t kCompactMirrored = 0x0004;
constexpr uint32_t kCompactVisible = 0x0008;
// Says that the record sets visibility; kCompactVisible chooses which. 0x0010 alone hides, while
// 0x0008 or 0x0018 shows.
constexpr uint32_t kCompactVisibility = 0x0010;
constexpr uint32_t kCompactMesh = 0x0020;

bool NearlyEqual(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= kOrthogonalTolerance && std::fabs(a.y - b.y) <= kOrthogonalTolerance &&
         std::fabs(a.z - b.z) <= kOrthogonalTolerance;
}

Quat Normalized(const Quat& q) {
  const float length = std::sqrt(Quat::Dot(q, q));
  // Written as a negation so that a NaN length is caught along with zero; such a quaternion is
  // returned unchanged instead of being divided.
  if (!(length > 0.0f)) return q;
  return Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

tRef<eResource> MakeBinaryAnimation(const eResourceName& name) {
  return tRef<eResource>(new eBinaryAnimation(name.str()), kAdoptRef);
}

// Ties the ".anm" extension to the factory above, which makes an empty animation holding just its
// name. The contents arrive later through LoadBinary.
const eResourceKindRegistrar g_binaryAnimationKind({".anm", nullptr, false, &MakeBinaryAnimation});

}  // namespace

// The reading of one file: a cursor over its bytes, the pose carried from
// frame to frame and the levels of detail of the bone map's entries.
class eBinaryAnimation::eLoader {
 public:
  // The bytes are not copied, so the buffer must outlive Run.
  eLoader(eBinaryAnimation& animation, const uint8_t* data, size_t size)
      : animation_(animation), data_(data), size_(size) {}

  void Run() {
    Expect(kTagEanm);
    if (Int() < kMinVersion) ERROR_REPORT("Unsupported animation version");
    Expect(kTagFrms);
    const int32_t frames = Int();
    if (frames < 1) ERROR_REPORT("At least one frame required");
    // Frame numbers count from zero: a file of 30 frames accepts 0 to 29.
    animation_.lastFrame_ = frames - 1;
    Expect(kTagBmap);
    ReadBoneMap();
    // Chunks must fill the file exactly; one to three stray bytes at the end make Word raise the
    // truncation error.
    while (at_ < size_) {
      const uint32_t tag = Word();
      if (tag == kTagFrmn) {
        ReadFullFrame();
      } else if (tag == kTagFrm2) {
        ReadCompactFrame();
      } else {
        ERROR_REPORT("unknown chunk in animation");
      }
    }
    // Done after the frames because placement_ is a copy of the entry, and its keySlot is assigned
    // only while the first frame is read. The first entry with the name wins.
    for (const eBoneEntry& entry : animation_.boneMap_) {
      if (entry.name.GetText() == "placement") {
        animation_.placement_ = entry;
        break;
      }
    }
    if (animation_.frames_.empty()) ERROR_REPORT("Empty animation frames");
  }

 private:
  // --- The cursor ---------------------------------------------------------------------
  [[noreturn]] void Truncated() const {
    ERROR_RAISE(eFormat("Truncated animation chunk - %1%") << animation_.fileName_);
  }
  const uint8_t* Take(size_t n) {
    // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + n could overflow for
    // a huge n.
    if (n > size_ - at_) Truncated();
    const uint8_t* bytes = data_ + at_;
    at_ += n;
    return bytes;
  }
  uint32_t Word() { return Platform::LoadLe32(Take(4)); }
  int32_t Int() { return static_cast<int32_t>(Word()); }
  uint32_t Short() { return Platform::LoadLe16(Take(2)); }
  uint8_t Byte() { return *Take(1); }
  float Float() {
    const uint32_t bits = Word();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  Vec3 Vector() {
    // Read into named locals because C++ leaves the evaluation order of function arguments open,
    // and the components must be read as x, y, z.
    const float x = Float();
    const float y = Float();
    const float z = Float();
    return Vec3(x, y, z);
  }
  // The next tag without reading it; 0 when fewer than four bytes are left.
  uint32_t PeekWord() const { return size_ - at_ >= 4 ? Platform::LoadLe32(data_ + at_) : 0; }
  void Expect(uint32_t tag) {
    if (Word() != tag) {
      // Unpacks the tag lowest byte first, the reverse of AnimationTag, to name it in the message.
      const char text[5] = {static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
                            static_cast<char>(tag >> 24), 0};
      ERROR_RAISE(eFormat("Expected chunk header - %1%") << text);
    }
  }
  // A size or length of bytes that must follow.
  size_t ByteCount() {
    const int32_t count = Int();
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (count < 0 || static_cast<size_t>(count) > size_ - at_) Truncated();
    return static_cast<size_t>(count);
  }

  // --- The bone map -------------------------------------------------------------------
  void ReadBoneMap() {
    const int32_t count = Int();
    if (count > kMaxBones) ERROR_REPORT("Animated bones count is limited to 255!");
    if (count < 0) Truncated();
    for (int32_t i = 0; i < count; ++i) {
      const size_t length = ByteCount();
      const uint8_t* bytes = Take(length);
      eTag name(std::string(reinterpret_cast<const char*>(bytes), length));
      std::string text = name.GetText();
      int lod = 0;
      const size_t suffix = text.find("_lod");
      // The suffix is cut from the name and its number kept as the level: "wheel_lod2" becomes
      // bone "wheel" with level 2. Without a suffix the level is 0. Entries that end up with equal
      // names stay separate, each with its own index.
      if (suffix != std::string::npos) {
        Core::StringToInt(lod, text.c_str() + suffix + 4);
        text.resize(suffix);
        name.InitFromString(text);
      }
      eBoneEntry entry;
      entry.name = name;
      animation_.boneMap_.push_back(entry);
      // Runs parallel to boneMap_, so one index serves both.
      lods_.push_back(static_cast<uint8_t>(lod));
    }
  }

  // --- Frames -------------------------------------------------------------------------
  void BeginFrame(int32_t number) {
    // Frames come in rising order: sampling bisects over them.
    if (number < 0 || number > animation_.lastFrame_ ||
        (!animation_.frames_.empty() && number <= animation_.frames_.back().number)) {
      ERROR_REPORT("Invalid frame #");
    }
    eFrame frame;
    frame.number = number;
    // Start of this frame's keys in the flat array. With 3 slots, the first three frames start at
    // 0, 3 and 6.
    frame.firstKey = static_cast<int32_t>(animation_.keys_.size());
    frame.firstEvent = static_cast<int32_t>(animation_.events_.size());
    animation_.frames_.push_back(frame);
    // Carries the previous pose forward, so a bone without a record in this frame keeps its last
    // key. For the first frame the pose is still empty and KeySlot adds the keys.
    animation_.keys_.insert(animation_.keys_.end(), pose_.begin(), pose_.end());
  }

  size_t BoneIndex(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(animation_.boneMap_.size())) ERROR_REPORT("Invalid bone index");
    return static_cast<size_t>(index);
  }

  // The event of the current bone record, made on first need.
  eEvent& Event(size_t bone, int32_t& eventIndex) {
    // The caller sets the index to -1 for each bone record, so visibility and mesh data of one
    // record share one event. The event goes at the end of the array, which keeps each frame's
    // events contiguous from firstEvent.
    if (eventIndex < 0) {
      eEvent event;
      event.bone = static_cast<uint8_t>(bone);
      event.lod = lods_[bone];
      eventIndex = static_cast<int32_t>(animation_.events_.size());
      animation_.events_.push_back(std::move(event));
      ++animation_.frames_.back().eventCount;
    }
    return animation_.events_[static_cast<size_t>(eventIndex)];
  }

  // The slot of a bone's key, made in the first frame. A bone that first
  // moves in a later frame has no slot in the frames before: refused.
  size_t KeySlot(size_t bone, bool mirrored) {
    eBoneEntry& entry = animation_.boneMap_[bone];
    if (entry.keySlot < 0) {
      if (animation_.frames_.size() != 1) ERROR_REPORT("Invalid bone index");
      entry.keySlot = static_cast<int32_t>(pose_.size());
      // Fixed by the record that creates the slot; the flag passed with later keys is not used.
      entry.mirrored = mirrored ? 1 : 0;
      const eKey identity{Quat::Identity, Vec3::Zero};
      pose_.push_back(identity);
      // Added to the pose and the first frame together, so a slot number means the same position
      // in both. The identity stands in for whichever part the record leaves out.
      animation_.keys_.push_back(identity);
      animation_.slotsPerFrame_ = static_cast<int32_t>(pose_.size());
    }
    return static_cast<size_t>(entry.keySlot);
  }

  // The key of the slot in the current frame, written with the pose.
  void SetRotation(size_t slot, const Quat& rotation) {
    // The pose hands the value on to later frames; the second write stores it in the current
    // frame, which was copied from the pose before this record was read.
    pose_[slot].rotation = rotation;
    animation_.keys_[static_cast<size_t>(animation_.frames_.back().firstKey) + slot].rotation = rotation;
  }
  void SetPosition(size_t slot, const Vec3& position) {
    pose_[slot].position = position;
    animation_.keys_[static_cast<size_t>(animation_.frames_.back().firstKey) + slot].position = position;
  }

  void SetMeshData(eEvent& event) {
    const size_t size = ByteCount();
    const uint8_t* bytes = Take(size);
    // A copy is needed because the file buffer is released after loading. A length of 0 gives an
    // empty vector, not a null pointer.
    event.meshData = std::make_unique<std::vector<uint8_t>>(bytes, bytes + size);
    animation_.hasMeshData_ = true;
  }

  void ReadFullFrame() {
    BeginFrame(Int());
    // Sub-chunks are recognised by peeking. A tag that fits neither a bone nor its data is left
    // unread for Run, which either starts the next frame with it or reports it.
    while (PeekWord() == kTagBone) {
      at_ += 4;
      const size_t bone = BoneIndex(Int());
      int32_t event = -1;
      for (;;) {
        const uint32_t tag = PeekWord();
        if (tag == kTagMatr) {
          at_ += 4;
          ReadMatrix(bone);
        } else if (tag == kTagVisi) {
          at_ += 4;
          Event(bone, event).visibility = Int() != 0 ? eEvent::Show : eEvent::Hide;
        } else if (tag == kTagMesh) {
          at_ += 4;
          SetMeshData(Event(bone, event));
        } else {
          break;
        }
      }
    }
  }

  void ReadMatrix(size_t bone) {
    Mat3 rows;
    rows.R0 = Vector();
    rows.R1 = Vector();
    rows.R2 = Vector();
    const Vec3 position = Vector();
    // For a pure rotation the third row equals the cross product of the first two. A quaternion
    // cannot hold a reflection, so a mirrored matrix has its third row negated and the fact
    // recorded. With rows (1,0,0), (0,1,0), (0,0,-1) the product is (0,0,1), so R2 becomes (0,0,1)
    // and mirrored is set.
    const Vec3 cross = CrossProduct(rows.R0, rows.R1);
    bool mirrored = false;
    if (!NearlyEqual(cross, rows.R2)) {
      if (NearlyEqual(cross, Opposite(rows.R2))) {
        rows.R2 = Opposite(rows.R2);
        mirrored = true;
      } else if (!warnedOrthogonal_) {
        // One warning per file is enough; the matrix is still converted.
        warnedOrthogonal_ = true;
        ERROR_WARNING("non-orthogonal matrix in animation");
      }
    }
    const size_t slot = KeySlot(bone, mirrored);
    // Rows that are not quite orthogonal can give a quaternion that is not of unit length.
    SetRotation(slot, Normalized(Quat::FromMatrix(rows)));
    SetPosition(slot, position);
  }

  // Has no tags inside: the flags tell which fields follow, in the fixed order position, rotation,
  // mesh data. Visibility lies in the flags alone and takes no bytes.
  void ReadCompactFrame() {
    BeginFrame(static_cast<int32_t>(Short()));
    const uint32_t count = Byte();
    for (uint32_t record = 0; record < count; ++record) {
      const size_t bone = BoneIndex(Byte());
      const uint32_t flags = Short();
      int32_t event = -1;
      // A record with only visibility or mesh data claims no key slot, so it may name a bone that
      // has no keys, even in a later frame.
      if (flags & (kCompactPosition | kCompactRotation)) {
        const size_t slot = KeySlot(bone, (flags & kCompactMirrored) != 0);
        if (flags & kCompactPosition) SetPosition(slot, Vector());
        if (flags & kCompactRotation) {
          const Vec3 v = Vector();
          // Only x, y and z are stored; w follows from unit length and is taken as non-negative.
          // For (0.6, 0, 0) that gives the root of 0.64, or 0.8. The absolute value keeps rounding
          // from putting a slightly negative number under the root.
          const float w = std::sqrt(std::fabs(1.0f - v.x * v.x - v.y * v.y - v.z * v.z));
          SetRotation(slot, Quat(w, v.x, v.y, v.z));
        }
      }
      if (flags & (kCompactVisible | kCompactVisibility)) {
        Event(bone, event).visibility = (flags & kCompactVisible) ? eEvent::Show : eEvent::Hide;
      }
      if (flags & kCompactMesh) SetMeshData(Event(bone, event));
    }
  }

  eBinaryAnimation& animation_;
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  // The latest key of every slot, indexed by keySlot. It is needed only during loading and goes
  // with the loader.
  std::vector<eKey> pose_;
  std::vector<uint8_t> lods_;
  bool warnedOrthogonal_ = false;
};

eBinaryAnimation::eBinaryAnimation(std::string fileName) : fileName_(std::move(fileName)) {}

void eBinaryAnimation::LoadBinary(IO::eStream& stream) {
  // Tested before the stream is read, so a refused call does not consume it.
  if (!frames_.empty()) ERROR_REPORT("Animation already loaded");
  eResourceBinary file;
  file.LoadBinary(stream);
  LoadBytes(file.GetBytes().data(), file.GetBytes().size());
}

void eBinaryAnimation::LoadBytes(const uint8_t* data, size_t size) {
  // A non-empty frame list marks a loaded animation; reading again would append to the old bone
  // map and keys.
  if (!frames_.empty()) ERROR_REPORT("Animation already loaded");
  eLoader(*this, data, size).Run();
}

void eBinaryAnimation::RotateBoneKeys(const eTag& name, const Vec3& axis, float angle) {
  for (const eBoneEntry& entry : boneMap_) {
    if (!(entry.name == name)) continue;
    // A negative slot means the file never moved this bone, so there are no keys to turn.
    if (entry.keySlot < 0) return;
    const Quat turn = Quat::FromAxisAngle(angle, axis, true);
    // Each frame holds its own copy of the key, so all of them are turned. Positions stay as they
    // are, and a second call adds to the first.
    for (const eFrame& frame : frames_) {
      eKey& key = keys_[static_cast<size_t>(frame.firstKey + entry.keySlot)];
      key.rotation = Quat::Multiply(turn, key.rotation);
    }
    return;
  }
}

Mat34& eBinaryAnimation::KeyToMatrix(Mat34& out, const eKey& key, bool mirrored) {
  key.rotation.ToMatrix(out);
  // Undoes the negation made in ReadMatrix, after the quaternion has filled the rotation rows.
  if (mirrored) out.R2 = Opposite(out.R2);
  out.T = key.position;
  return out;
}

size_t eBinaryAnimation::FindFrame(float frame) const {
  size_t low = 0;
  size_t high = frames_.size();
  // The first record whose number is above the frame.
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (static_cast<float>(frames_[middle].number) <= frame) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // Steps back to the last record at or before the frame. With numbers 0, 5, 10 and frame 7, the
  // search ends at index 2 and 1 is returned. A frame before the first record gives 0, and so does
  // an empty list, so callers need at least one frame before indexing.
  return low > 0 ? low - 1 : 0;
}

void eResourceBinary::LoadBinary(IO::eStream& stream) {
  // Takes what remains from the current position, not the whole stream. A position at or past the
  // end leaves bytes_ empty, and Read is then skipped.
  const int32_t left = stream.GetLength() - stream.GetPosition();
  bytes_.resize(left > 0 ? static_cast<size_t>(left) : 0);
  if (!bytes_.empty()) stream.Read(bytes_.data(), static_cast<int32_t>(bytes_.size()));
}
