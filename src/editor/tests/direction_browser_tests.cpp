// The direction picker: clicks on the half sphere (centre, rim, corner),
// rounding half away from zero, the zero direction, angle mode through the
// "Mode" function, and the live box keeping the last direction on Cancel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/value.h"
#include "device/key_code.h"
#include "editor/browser/direction_browser.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"

namespace DirectionBrowserTests {

using SceneEditor::eBrowserDirection;
using SceneEditor::eBrowserDirectionBox;

// Drives the direction picker and its two boxes as a user or a script would. Clicks are imitated
// by setting the mouse position and buttons and then calling the picker's press and release
// handlers, while scripts are imitated by Get, Set and Call on the box's "value" and "Mode".
// Results are read from the picker's fields or gathered by an opener that the box notifies. The
// expected numbers rest on a picture 100 pixels wide, whose centre is (50, 50).
constexpr int kSide = 100;
// The mouse's buttons as the device reports them.
constexpr uint32_t kLeft = Device::Input::MouseButtonCode(0);
constexpr uint32_t kRight = Device::Input::MouseButtonCode(1);

// An opener that reads the box's direction whenever it raises 3.
class eOpener : public eDialog {
 public:
  // The notification's code is not looked at: each one whose source yields a Vec3 adds an entry,
  // so the size of taken counts the reports. One without a source is skipped.
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    Vec3 direction;
    if (info.source && DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(Vec3)) && value.Get(direction)) {
      taken.push_back(direction);
    }
  }
  std::vector<Vec3> taken;
};

class DirectionBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    // A half sphere lit from above: bright in the middle, dark at the rim.
    GuiTests::PutStrip("/interface/editor/", "pickdir", 1, kSide, kSide, [](int, int x, int y) {
      // Distance from the centre as a share of the radius 50: at (75, 50) it is 0.5 and the grey
      // 127. Corners lie at about 1.41, where max stops a negative grey from reaching the unsigned
      // cast.
      const double d = std::hypot(x - kSide / 2, y - kSide / 2) / (kSide / 2);
      const auto grey = static_cast<uint32_t>(255 * std::max(0.0, 1.0 - d));
      return 0xFF000000u | grey << 16 | grey << 8 | grey;
    });
    // The field is read at call time, so a change of buttons_ between press and release is seen at
    // once.
    reads_.mouseButtons = [this] { return buttons_; };
  }
  // EXPECT does not end the test, so a failed cast returns null and the caller has to assert on it
  // before use.
  eBrowserDirectionBox* Open(const char* name) {
    auto* box = dynamic_cast<eBrowserDirectionBox*>(GUI::CreateDialogOnDesktop(name));
    EXPECT_NE(box, nullptr);
    return box;
  }
  // Takes the point in the picker's own coordinates. ToLocal of screen (0, 0) is the picker's
  // negated position, so subtracting it gives a screen point: with the picker at (30, 40), (50,
  // 50) becomes (80, 90).
  void ClickAt(eBrowserDirection& picker, int x, int y) {
    const tPoint2<int> origin = picker.ToLocal({0, 0});
    mouse_ = {x - origin.x, y - origin.y};
    buttons_ = kLeft;
    picker.OnLeftPress(eDialog::eInputEvent{});
    buttons_ = 0;
    picker.OnLeftRelease(eDialog::eInputEvent{});
  }
  static void WriteDirection(eDialog& box, const Vec3& direction) {
    DDA::eValue value;
    value.Set(direction);
    EXPECT_TRUE(DDA::Set(box, DDA::ePath("value"), value, nullptr));
  }
  static void SetMode(eDialog& box, const std::string& mode) {
    DDA::eArgument argument;
    DDA::eValueTraits<std::string>::Store(argument.value, mode);
    argument.type = &typeid(std::string);
    std::vector<DDA::eArgument> arguments = {argument};
    EXPECT_TRUE(DDA::Call(box, DDA::ePath("Mode"), nullptr, &arguments, nullptr));
  }
  uint32_t buttons_ = 0;
};

TEST(DirectionRounding, ComponentsRoundToThreeDecimalsHalfAwayFromZero) {
  // -4.37e-8 is about what the float cosine of 90 degrees gives; it has to come out as zero.
  const std::pair<float, float> cases[] = {{-0.0005f, -0.001f}, {0.0005f, 0.001f}, {0.12345f, 0.123f},
                                           {-0.9996f, -1.0f},   {0.0004f, 0.0f},   {-4.37e-8f, 0.0f}};
  for (const auto& [value, rounded] : cases) EXPECT_EQ(SceneEditor::RoundDirectionComponent(value), rounded) << value;
}

TEST_F(DirectionBrowser, ClicksGiveDownwardDirectionsPulledInsideTheRim) {
  eBrowserDirectionBox* box = Open("direction_browser");
  ASSERT_NE(box, nullptr);
  eBrowserDirection& picker = *box->picker;
  ASSERT_EQ(picker.PictureWidth(), kSide);
  EXPECT_EQ(box->GetTitle(), "Select direction");
  EXPECT_EQ(box->GetSize(), tPoint2<int>(kSide + 10, kSide + 60));

  ClickAt(picker, 50, 50);
  EXPECT_EQ(picker.direction.x, 0.0f);
  EXPECT_EQ(picker.direction.y, 0.0f);
  EXPECT_EQ(picker.direction.z, -1.0f);
  EXPECT_EQ(picker.markerX, 50);
  EXPECT_EQ(picker.markerY, 50);

  // A corner, and a point past the picture: both clamp to (0, 0), then to
  // the rim at 0.98.
  for (const tPoint2<int> point : {tPoint2<int>(0, 0), tPoint2<int>(-40, -7)}) {
    picker.direction = Vec3();
    ClickAt(picker, point.x, point.y);
    // The corner is (-1, -1) from the centre in radii, 1.414 long. Scaled to 0.98, both parts are
    // -0.98 / 1.414 = -0.693, and z is -sqrt(1 - 0.98 x 0.98) = -0.199.
    EXPECT_EQ(picker.direction.x, -0.693f);
    EXPECT_EQ(picker.direction.y, -0.693f);
    EXPECT_EQ(picker.direction.z, -0.199f);
    EXPECT_NEAR(std::hypot(picker.direction.x, picker.direction.y), 0.98, 0.001);
    EXPECT_EQ(picker.markerX, 15);  // trunc(50 x 0.307)
  }
  // Only the left button alone tracks.
  const Vec3 before = picker.direction;
  const tPoint2<int> origin = picker.ToLocal({0, 0});
  mouse_ = {-origin.x, -origin.y};
  buttons_ = kRight;
  picker.OnLeftPress(eDialog::eInputEvent{});
  picker.OnLeftRelease(eDialog::eInputEvent{});
  EXPECT_EQ(picker.direction.x, before.x);
}

TEST_F(DirectionBrowser, AZeroDirectionBecomesUpAndAnglesComeAndGoInDegrees) {
  eBrowserDirectionBox* box = Open("direction_browser");
  ASSERT_NE(box, nullptr);
  WriteDirection(*box, Vec3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(box->picker->direction.z, 1.0f);
  EXPECT_EQ(box->picker->direction.x, 0.0f);
  // A written vector is normalised: its length is 5, so 3 and -4 become 0.6 and -0.8.
  WriteDirection(*box, Vec3(3.0f, 0.0f, -4.0f));
  EXPECT_EQ(box->picker->direction.x, 0.6f);
  EXPECT_EQ(box->picker->direction.z, -0.8f);

  SetMode(*box, "sideways");
  EXPECT_EQ(box->picker->mode, eBrowserDirection::kModeDirection) << "unknown text changes nothing";
  SetMode(*box, "angle");
  ASSERT_EQ(box->picker->mode, eBrowserDirection::kModeAngle);
  DDA::eValue degrees;
  // In angle mode the same "value" takes and gives a float in degrees; 90 is stored as the unit
  // vector (0, 1, 0).
  degrees.Set(90.0f);
  ASSERT_TRUE(DDA::Set(*box, DDA::ePath("value"), degrees, nullptr));
  EXPECT_EQ(box->picker->direction.x, 0.0f);
  EXPECT_EQ(box->picker->direction.y, 1.0f);
  EXPECT_EQ(box->picker->direction.z, 0.0f);
  DDA::eValue read;
  float angle = 0.0f;
  ASSERT_TRUE(DDA::Get(*box, DDA::ePath("value"), read, &typeid(float)));
  ASSERT_TRUE(read.Get(angle));
  EXPECT_FLOAT_EQ(angle, 90.0f);
  SetMode(*box, "direction");
  EXPECT_EQ(box->picker->mode, eBrowserDirection::kModeDirection);
}

TEST_F(DirectionBrowser, TheLiveBoxReportsEveryClickAndKeepsTheLastOnCancel) {
  auto* opener = new eOpener();
  opener->Create();
  opener->SetParent(desktop_);
  eBrowserDirectionBox* box = Open("direction_browser_with_update");
  ASSERT_NE(box, nullptr);
  box->MapNotify(opener, 3, 1);
  ClickAt(*box->picker, 50, 50);
  // The left rim at centre height: -1 is pulled in to -0.98. Press and release together report
  // once, so two clicks leave two entries.
  ClickAt(*box->picker, 0, 50);
  ASSERT_EQ(opener->taken.size(), 2u);
  EXPECT_EQ(opener->taken[1].x, -0.98f);
  box->SendNotify(eDialogBox::kCancel, nullptr);
  ASSERT_EQ(opener->taken.size(), 3u);
  EXPECT_EQ(opener->taken[2].x, -0.98f) << "Cancel keeps the last direction";
  EXPECT_EQ(opener->taken[2].z, -0.199f);
  GUI::DestroyDeferredDialogs();
}

}  // namespace DirectionBrowserTests
