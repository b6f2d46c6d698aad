// The interface settings: the look of the in-game interface that designers
// tune in "/set/interface.set" rather than in code. The four pictures of
// the aim marks (manual control's busy, ground and normal marks, and game
// control's target mark), the scale and colours of the selection marks
// under units, the pixel size of an inventory cell, and the colours of the
// structure view. One instance exists for the program's life; the start-up
// fills it (LoadInterfaceSettings, the start-up's "GameControl::eSettings::Load")
// and the shut-down empties it (ReleaseInterfaceSettings).
//
// The file holds one block "interface" of the reflected properties below
// (the group paths "aim_spot/busy", "selection/colors/active", ...). An aim
// mark's property is a sprite's resource name: setting it releases the held
// sprite and loads the named one with the interface pictures' load flags; a
// name that leads to no picture leaves the mark without a sprite, and its
// readers draw none.
//
// Main thread only.
#pragma once

#include <string>

#include "core/rect.h"
#include "core/rgba_color.h"
#include "dda/server.h"
#include "io/resource_name.h"
#include "platform/counted_ref.h"

class eSprite;

namespace GameControl {

class eSettings : public DDA::eServer {
 public:
  // The file and its block.
  static constexpr const char* kFileName = "/set/interface.set";
  static constexpr const char* kSignature = "interface";

  eSettings();
  ~eSettings() override;

  const char* GetServerName() const override { return "interface settings"; }
  void DDA_Handle() override;

  // The four sprites released and every default back.
  void Reset();

  // One aim mark: its picture's name and its sprite (null for none).
  struct eAimSpot {
    eResourceName name;
    tRef<eSprite> sprite;
  };

  eAimSpot busyAimSpot;
  eAimSpot groundAimSpot;
  eAimSpot normalAimSpot;
  eAimSpot targetAimSpot;
  float normalSelectionScale = 1.0f;
  float squadMemberSelectionScale = 0.5f;
  eRGBAColor examiningColor{0xFF00FFFF};
  eRGBAColor manualColor{0xFFFF00FF};
  eRGBAColor activeColor{0xFFFFFF00};
  eRGBAColor selectedColor{0xFF00FF00};
  eRGBAColor selectableColor{0xFFFFFFFF};
  eRGBAColor senselessColor{0xFFFF0000};
  tPoint2<int> inventoryCellSize{68, 60};
  eRGBAColor structureWorkColor{0xFFFFFFFF};
  eRGBAColor structureRepairingColor{0xFF00FF00};
  eRGBAColor structureBrokenColor{0xFFFF0000};
  eRGBAColor structureDestroyedColor{0xFF000000};
};

// The one instance.
eSettings& GetSettings();

// The defaults, then "/set/interface.set" when the resource tree holds it
// (its reader's errors are fatal with the file and line).
void LoadInterfaceSettings();
// The defaults again, the sprites released.
void ReleaseInterfaceSettings();
// A scene is being made: the aim marks' animations start again, as do the
// GUI's cursors.
void RestartInterfaceSprites();

}  // namespace GameControl
