// The render-target manager: the render targets that the interface draws
// into (item icons, entity previews, drag pictures), handed out through
// handles. A handle asks for a size and is either persistent, with a target
// of its own, or shared, with a rectangle of one shared 1024 x 1024 page.
//
// Shared rectangles are placed by a rectangle packer. Releasing a shared
// handle packs the others again from an empty page; a moved target shows
// its new rectangle at once, and its owner draws its picture again (pixels
// do not move with it). A request that finds no room is refused: the handle
// has no target, and its owner draws without one. Rectangles never overlap.
//
// The targets are default-pool objects: on event 103 (a video mode is about
// to be applied) their device objects go and the shared rectangles are
// forgotten; on event 104 (the mode was applied) the page and every
// persistent target are made (again). A shared handle's target is placed
// anew on its next GetTarget. Everything here belongs to the thread that
// renders; the console command "r_storeRenderTarget" saves the page as
// "rendertargetmanager.bmp" in the user folder's screenshots, with the
// other debug pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "core/eventable.h"
#include "core/rect.h"
#include "core/rect_packer.h"
#include "platform/counted_ref.h"
#include "render/image/target.h"

namespace Render {

class eTargetManager : public eEventable {
 public:
  static constexpr int kPageSize = 1024;
  static constexpr uint32_t kPageFlags = 0x63;        // colour texture, depth, filtered, blended
  static constexpr uint32_t kPersistentFlags = 0x6B;  // colour surface, depth, filtered, blended

  class eHandle {
   public:
    // Takes the next id; a persistent handle registers its record at once.
    eHandle(const tPoint2<int>& size, bool persistent);
    // A shared handle gives its rectangle back; a persistent one leaves its
    // record and target to the manager.
    ~eHandle();
    eHandle(const eHandle&) = delete;
    eHandle& operator=(const eHandle&) = delete;

    // The handle's target: a persistent one's from the first event 104 on
    // (null before); a shared one's placed on first use, null without a
    // page or without room in it.
    eTarget* GetTarget();

    int32_t GetId() const { return id_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    bool IsPersistent() const { return persistent_; }

   private:
    int32_t width_;
    int32_t height_;
    int32_t id_;
    bool persistent_;
  };

  // The one manager, subscribed to events 103 and 104.
  static eTargetManager& Get();

  void AddPersistent(int32_t id, const eHandle& handle);
  eTarget* GetShared(int32_t id, const eHandle& handle);
  eTarget* GetPersistent(int32_t id) const;
  // Drops the id's shared target and packs the others again.
  void ReleaseShared(int32_t id);
  // Drops every shared target; the page is empty again.
  void ResetShared();
  // Render shut-down: the shared targets and the page are released, and
  // every persistent target lets its device objects go (its record and
  // object stay, to be made again by the next event 104).
  static void ReleaseAll();
  void HandleEvent(eEvent& event) override;

  eTarget* GetPage() const { return page_.Get(); }
  size_t GetSharedCount() const { return shared_.size(); }
  // "rendertargetmanager.bmp" from the page; false when there is none.
  [[nodiscard]] bool StorePage() const;

 private:
  struct eRecord {
    tRef<eTarget> target;
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
  };

  eTargetManager();
  ~eTargetManager() override;
  void ResetPacker();
  // Places a shared record's rectangle into the page; false without room.
  bool Place(const eRecord& record, Rect& place);

  std::vector<eRecord> shared_;
  std::vector<eRecord> persistent_;
  tRef<eTarget> page_;
  eRectPacker packer_{0};
};

}  // namespace Render
