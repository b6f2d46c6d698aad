/*
 * Exercises enumerated properties in their three forms: the value a server stores, the name used
 * in text, and the position among the entries a filter offers. The first tests work on bare tables
 * and filters; the later ones send requests through two small servers, whose DDA_Handle declares
 * the properties for reading, writing, get, set and listing alike. Typed gets and sets carry
 * positions, while packed text carries names, so the same property is checked through both. Device
 * checks are shared by the whole process, so a test that binds them has to unbind them before the
 * next one runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/option_enumerations.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/services.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "dda/value_text.h"
#include "testsupport/core/log_capture.h"

// A shadow setting whose filter hides the entry whose value the hints'
// argument names: the tests hide "sprite" (1) through the argument.
enum eTestShadow : int32_t {};

namespace {

// The argument arrives with each call, so one enumeration can hide different entries: argument 1
// hides the entry with value 1, while argument 0 would hide the one with value 0 instead of
// switching the filter off.
bool HideArgument(intptr_t argument, int32_t value, const char*) { return value != argument; }

}  // namespace

template <>
struct DDA::eEnumTraits<eTestShadow> {
  // Borrows the entries of eShadowType but replaces its device filter, so results for this type
  // depend on the argument and not on bound device checks. The specialization stands outside the
  // unnamed namespaces because it belongs to a template of DDA, and before its first use, as the
  // language demands.
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration enumeration{DDA::eEnumTraits<User::eShadowType>::Get().table, &HideArgument};
    return enumeration;
  }
};

namespace {

using DDA::ePath;
using DDA::eRequest;
using DDATests::Load;
using DDATests::Packed;

// The table as "name=value" words joined by blanks.
std::string TableText(const DDA::eEnumEntry* table) {
  // The table carries no length; the entry with a null name ends it and is not printed itself.
  std::string text;
  for (; table->name; ++table) {
    if (!text.empty()) text += ' ';
    text += std::string(table->name) + "=" + std::to_string(table->value);
  }
  return text;
}

std::string ListText(const DDA::eBrowseItems& list) {
  std::string text;
  for (size_t i = 0; i < list.Size(); ++i) text += (i ? " " : "") + std::string(list.Text(i));
  return text;
}

// The options as the options code declares them.
class eVideoOptions : public DDA::eServer {
 public:
  // The same declarations answer all requests, so their order is also the order of the packed
  // text. EndGroup belongs inside the branch: it closes a group only when BeginGroup has entered
  // it.
  void DDA_Handle() override {
    if (DDA::BeginGroup("video")) {
      DDA::EnumParameter("depth", &depth);
      DDA::EnumParameter("antialiasing", &antialiasing);
      DDA::EnumParameter("shadow", &shadow);
      DDA::EnumParameter("model_quality", &modelQuality);
      DDA::EnumParameter("fx_quality", &fxQuality);
      DDA::EnumParameter("lights_quality", &lightsQuality);
      DDA::EnumParameter("shader_version", &shaderVersion);
      DDA::EnumParameter("water_reflection", &waterReflection);
      DDA::EndGroup();
    }
    if (DDA::BeginGroup("sound")) {
      DDA::EnumParameter("rate", &rate);
      DDA::EnumParameter("buffers", &buffers);
      DDA::EndGroup();
    }
  }

  // The tests rely on these starting values. All of them have an entry in their table, but
  // lightsQuality starts at -1, which doubles as the mark for "no value" when text is written.
  User::eColorDepth depth = User::ColorDepth32;
  _D3DMULTISAMPLE_TYPE antialiasing = static_cast<_D3DMULTISAMPLE_TYPE>(4);
  User::eShadowType shadow = User::ShadowGroundShadowmap;
  User::eModelQuality modelQuality = User::ModelQualityHigh;
  User::eFxQuality fxQuality = User::FxQualityHigh;
  User::eLightsQuality lightsQuality = User::LightsFull;
  User::eShaderVersion shaderVersion = User::ShaderVersionDx9;
  User::eWaterReflection waterReflection = User::WaterReflectionFake;
  User::eSoundRate rate = User::SoundRate11kHz;
  User::eSoundBuffers buffers = User::SoundBuffers16;
};

// Filtered (sprite hidden through the argument), forced into the file, and
// applied by the caller through the query form.
class eFiltered : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::eParamHints hideSprite;
    // The value to hide travels in the hints, and the mask bit below marks the argument as set.
    // Sprite is 1, so HideArgument refuses the entry with value 1 for this property.
    hideSprite.sourceArgument = User::ShadowSprite;
    hideSprite.setMask |= DDA::eParamHints::MaskArgument;
    DDA::EnumParameter("shadow", &shadow, &hideSprite);

    DDA::eParamHints written(DDA::eParamHints::FlagWrite, true);
    DDA::EnumParameter("forced", &forced, &written);

    // The query form returns true when a new value is waiting and leaves storing it to the caller.
    // SetEnum puts it into the field, and the counter shows how often that branch ran.
    if (DDA::EnumParameterQuery("applied", &applied)) {
      DDA::SetEnum(applied);
      ++applications;
    }
  }

  eTestShadow shadow = static_cast<eTestShadow>(User::ShadowGroundShadowmap);
  // No entry of the fx table (5, 2, 1) has the value -1, so this property has no name to write.
  User::eFxQuality forced = static_cast<User::eFxQuality>(-1);
  User::eWaterReflection applied = User::WaterReflectionNone;
  int applications = 0;
};

// Restores "every choice supported" after a test that binds device checks.
class eDeviceChecks {
 public:
  // The services outlive the test that binds them. Unbinding in a destructor also covers a test
  // that returns early, so later tests see every choice offered again.
  ~eDeviceChecks() {
    DDA::Services::Render().supportsMultisample.Unbind();
    DDA::Services::Render().supportsShadowType.Unbind();
    DDA::Services::Render().supportsShaderVersion.Unbind();
  }
};

int GetPosition(DDA::eServer& server, const char* path, const std::type_info* type) {
  DDA::eValue value;
  EXPECT_TRUE(DDA::Get(server, ePath(path), value, type)) << path;
  // -99 lies apart from -1, which is a regular answer for a value without an entry. A get that
  // delivers nothing therefore shows up as a wrong position.
  int position = -99;
  value.Get<int>(position);
  return position;
}

// The value is a plain int, while the type passed beside it is that of the enumeration. A true
// result does not mean that the position was taken: setting 9 on the filtered shadow returns true
// and changes nothing.
bool SetPosition(DDA::eServer& server, const char* path, int position, const std::type_info* type) {
  DDA::eValue value;
  value.Set<int>(position);
  return DDA::Set(server, ePath(path), value, type);
}

TEST(Enumeration, LookupsByNameValueAndPosition) {
  const DDA::eEnumEntry* fx = DDA::eEnumTraits<User::eFxQuality>::Get().table;
  int32_t value = 0;
  EXPECT_TRUE(DDA::FindEnumValue(fx, "HIGH", &value));
  EXPECT_EQ(value, 1);
  // A null output is allowed and merely asks whether the name exists.
  EXPECT_TRUE(DDA::FindEnumValue(fx, "Medium", nullptr));
  EXPECT_FALSE(DDA::FindEnumValue(fx, "ultra", &value));
  EXPECT_EQ(value, 1);  // untouched
  EXPECT_STREQ(DDA::FindEnumEntry(fx, 5)->name, "low");
  EXPECT_EQ(DDA::FindEnumEntry(fx, 3), nullptr);

  // Here an unknown name and a value of -1 look the same. For a table that holds -1 itself, such
  // as lights_quality with full=-1, the boolean of FindEnumValue is what tells them apart.
  EXPECT_EQ(DDA::EnumNameToValue(fx, "LOW"), 5);
  EXPECT_EQ(DDA::EnumNameToValue(fx, "ultra"), -1);
  const int positions[] = {-1, 0, 1, 2, 3};
  // Positions follow the order of the table (low=5, medium=2, high=1), not the size of the values,
  // so position 0 gives 5. Positions on either side of the table give -1.
  const int32_t values[] = {-1, 5, 2, 1, -1};
  for (size_t i = 0; i < std::size(positions); ++i) {
    EXPECT_EQ(DDA::EnumPositionToValue(fx, positions[i]), values[i]) << positions[i];
  }
  // A null filter offers the whole table, so visible positions equal table positions: value 2 is
  // medium at 1, and 7 has no entry.
  const DDA::eEnumeration unfiltered{fx, nullptr};
  EXPECT_EQ(DDA::EnumVisiblePosition(unfiltered, 0, 2), 1);
  EXPECT_EQ(DDA::EnumVisiblePosition(unfiltered, 0, 7), -1);
}

TEST(Enumeration, FilteredPositionsCountOnlyTheOfferedEntries) {
  const DDA::eEnumeration& shadow = DDA::eEnumTraits<eTestShadow>::Get();
  const intptr_t hideSprite = User::ShadowSprite;
  // value -> visible position
  const int32_t values[] = {0, 2, 4, 1, 9};
  const int visible[] = {0, 1, 3, 4, -1};  // the hidden sprite counts as past the offered ones
  // Four entries stay offered: 0, 2, 3 and 4 at positions 0 to 3. Value 4 thus moves from table
  // position 4 to 3. The hidden 1 yields 4, the number of offered entries, whereas 9 has no entry
  // at all and yields -1.
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(DDA::EnumVisiblePosition(shadow, hideSprite, values[i]), visible[i]) << values[i];
  }
  int32_t value = -7;
  EXPECT_TRUE(DDA::EnumVisibleValue(shadow, hideSprite, 1, value));
  EXPECT_EQ(value, 2);
  // Position 4 is what the hidden sprite was given above, and it does not lead back to a value. A
  // failed lookup leaves the output alone, so value still holds the 2 of the first call.
  EXPECT_FALSE(DDA::EnumVisibleValue(shadow, hideSprite, 4, value));
  EXPECT_FALSE(DDA::EnumVisibleValue(shadow, hideSprite, -1, value));
  EXPECT_EQ(value, 2);

  DDA::eBrowseItems list;
  DDA::ListEnumeration(shadow, hideSprite, list);
  EXPECT_EQ(ListText(list), "none ground_shadowmap cross_shadowmap cross_filter_shadowmap");
}

TEST(OptionEnumerations, TablesHoldTheirEntriesInOrder) {
  // The entries from 2 to 16 follow one pattern, such as "2x=2", so a loop builds them. The last
  // value, 2147483647, is the largest an int32_t can hold.
  std::string multisample = "none=0 nonmaskable=1";
  for (int n = 2; n <= 16; ++n) multisample += " " + std::to_string(n) + "x=" + std::to_string(n);
  multisample += " force=2147483647";
  struct eCase {
    const DDA::eEnumeration& enumeration;
    std::string entries;
    bool filtered;
  };
  const eCase cases[] = {
      {DDA::eEnumTraits<User::eColorDepth>::Get(), "16=16 32=32", false},
      {DDA::eEnumTraits<_D3DMULTISAMPLE_TYPE>::Get(), multisample, true},
      {DDA::eEnumTraits<User::eShadowType>::Get(),
       "none=0 sprite=1 ground_shadowmap=2 cross_shadowmap=3 cross_filter_shadowmap=4", true},
      {DDA::eEnumTraits<User::eModelQuality>::Get(), "low=1 high=0", false},
      {DDA::eEnumTraits<User::eFxQuality>::Get(), "low=5 medium=2 high=1", false},
      {DDA::eEnumTraits<User::eLightsQuality>::Get(), "off=0 medium=2 full=-1", false},
      {DDA::eEnumTraits<User::eShaderVersion>::Get(), "dx8=14 dx9=20", true},
      {DDA::eEnumTraits<User::eWaterReflection>::Get(), "none=0 fake=1 real=2", false},
      {DDA::eEnumTraits<User::eSoundRate>::Get(), "11_khz=11025 22_khz=22050 44_khz=44100", false},
      {DDA::eEnumTraits<User::eSoundBuffers>::Get(), "8=8 16=16 32=32", false},
  };
  for (const eCase& c : cases) {
    // The order is compared along with the names and values because positions count along the
    // table: swapping two entries would change what a stored position selects, even with every
    // value unchanged.
    EXPECT_EQ(TableText(c.enumeration.table), c.entries);
    EXPECT_EQ(c.enumeration.filter != nullptr, c.filtered) << c.entries;
  }
}

TEST(OptionEnumerations, FiltersOfferWhatTheDeviceSupports) {
  // Declared before any check is bound, so the bindings are undone however the test ends.
  eDeviceChecks restore;
  // Builds the list anew at each call, so the same enumeration gives a different answer once a
  // check has been bound.
  const auto offered = [](const DDA::eEnumeration& enumeration) {
    DDA::eBrowseItems list;
    DDA::ListEnumeration(enumeration, 0, list);
    return ListText(list);
  };
  const DDA::eEnumeration& multisample = DDA::eEnumTraits<_D3DMULTISAMPLE_TYPE>::Get();
  const DDA::eEnumeration& shadow = DDA::eEnumTraits<User::eShadowType>::Get();
  const DDA::eEnumeration& shader = DDA::eEnumTraits<User::eShaderVersion>::Get();

  // Without device checks everything but "force" is offered.
  EXPECT_EQ(offered(multisample).find("force"), std::string::npos);
  EXPECT_NE(offered(multisample).find("16x"), std::string::npos);
  EXPECT_EQ(offered(shadow), "none sprite ground_shadowmap cross_shadowmap cross_filter_shadowmap");
  EXPECT_EQ(offered(shader), "dx8 dx9");

  DDA::Services::Render().supportsMultisample.Bind(
      [](int32_t value) { return value == 0 || value == 1 || value == 2 || value == 4; });
  DDA::Services::Render().supportsShadowType.Bind([](int32_t value) { return value == User::ShadowCrossShadowmap; });
  DDA::Services::Render().supportsShaderVersion.Bind([](int32_t) { return false; });
  EXPECT_EQ(offered(multisample), "none nonmaskable 2x 4x");
  // The bound check accepts nothing but cross_shadowmap, yet none, sprite and ground_shadowmap
  // remain: those are offered regardless of the device. What disappears is cross_filter_shadowmap.
  // In the same way dx8 survives a check that refuses everything.
  EXPECT_EQ(offered(shadow), "none sprite ground_shadowmap cross_shadowmap");
  EXPECT_EQ(offered(shader), "dx8");
  // Positions follow the device: 4x is the fourth choice.
  EXPECT_EQ(DDA::EnumVisiblePosition(multisample, 0, 4), 3);
}

TEST(EnumeratedProperty, IsWrittenByNameAndOnlyWhenItHasAValue) {
  // The starting values supply the expected text, with the groups and properties in the order of
  // DDA_Handle.
  eVideoOptions options;
  // lights_quality holds "full" (-1): not written at all; names that are not
  // identifiers are quoted.
  EXPECT_EQ(Packed(options),
            "\r\n{video\r\n"
            "\t{depth \"32\"}\r\n"
            "\t{antialiasing \"4x\"}\r\n"
            "\t{shadow ground_shadowmap}\r\n"
            "\t{model_quality high}\r\n"
            "\t{fx_quality high}\r\n"
            "\t{shader_version dx9}\r\n"
            "\t{water_reflection fake}\r\n"
            "}\r\n"
            "{sound\r\n"
            "\t{rate \"11_khz\"}\r\n"
            "\t{buffers \"16\"}\r\n"
            "}\r\n");

  // With the write bit forced, a value without an entry writes "".
  eFiltered filtered;
  EXPECT_NE(Packed(filtered).find("{forced \"\"}"), std::string::npos);
}

TEST(EnumeratedProperty, ReadsNamesWithoutRegardToCase) {
  struct eCase {
    const char* text;
    int32_t fx, depth, buffers;
  };
  // The options are rebuilt for each case with fx_quality at 1 and buffers at 16. A result of -1
  // therefore proves that an unknown or empty name overwrites the old value instead of leaving it.
  // Numeric names are accepted with or without quotes.
  const eCase cases[] = {
      {"{video {fx_quality HIGH} {depth 32}} {sound {buffers \"8\"}}", 1, 32, 8},
      {"{video {fx_quality ultra} {depth \"16\"}} {sound {buffers 32}}", -1, 16, 32},
      // An empty value is no value; the block structure stays intact.
      {"{video {fx_quality} {depth 16}} {sound {buffers}}", -1, 16, -1},
  };
  for (const eCase& c : cases) {
    // Has to exist before Load runs, so that warnings raised while reading are caught.
    CoreTests::eWarnings warnings;
    eVideoOptions options;
    Load(options, c.text);
    EXPECT_EQ(options.fxQuality, c.fx) << c.text;
    EXPECT_EQ(options.depth, c.depth) << c.text;
    EXPECT_EQ(options.buffers, c.buffers) << c.text;
    EXPECT_TRUE(warnings.Lines().empty()) << c.text;  // unknown names are not warned about
  }

  // What is written reads back.
  eVideoOptions source;
  // Both values differ from the defaults the target starts with, so finding them there shows that
  // they were copied.
  source.shadow = User::ShadowCrossFilterShadowmap;
  source.rate = User::SoundRate44kHz;
  eVideoOptions target;
  target.lightsQuality = User::LightsMedium;
  DDA::CopyProperties(target, source);
  EXPECT_EQ(target.shadow, User::ShadowCrossFilterShadowmap);
  EXPECT_EQ(target.rate, User::SoundRate44kHz);
  EXPECT_EQ(target.lightsQuality, User::LightsMedium);  // "full" was not written, so not copied
}

TEST(EnumeratedProperty, GetAndSetWorkOnVisiblePositions) {
  eFiltered filtered;  // sprite hidden
  // Ground_shadowmap has the value 2 and table position 2, but the hidden sprite in front of it
  // moves its visible position to 1.
  EXPECT_EQ(GetPosition(filtered, "shadow", &typeid(eTestShadow)), 1);
  EXPECT_TRUE(SetPosition(filtered, "shadow", 0, &typeid(eTestShadow)));
  EXPECT_EQ(static_cast<int>(filtered.shadow), User::ShadowNone);
  EXPECT_TRUE(SetPosition(filtered, "shadow", 1, &typeid(eTestShadow)));
  EXPECT_EQ(static_cast<int>(filtered.shadow), User::ShadowGroundShadowmap);
  // Positions outside the offered entries leave a filtered property alone.
  for (int position : {-1, 4, 9}) {
    EXPECT_TRUE(SetPosition(filtered, "shadow", position, &typeid(eTestShadow)));
    EXPECT_EQ(static_cast<int>(filtered.shadow), User::ShadowGroundShadowmap) << position;
  }

  eVideoOptions options;
  // High has the value 1 but stands third in its table, hence position 2. The full setting of
  // lights_quality is also delivered, as position 2, although its value of -1 keeps it out of
  // packed text.
  EXPECT_EQ(GetPosition(options, "video/fx_quality", &typeid(User::eFxQuality)), 2);
  EXPECT_EQ(GetPosition(options, "video/lights_quality", &typeid(User::eLightsQuality)), 2);
  // ... and store -1 in an unfiltered one.
  EXPECT_TRUE(SetPosition(options, "video/model_quality", -1, &typeid(User::eModelQuality)));
  EXPECT_EQ(options.modelQuality, -1);
  EXPECT_EQ(GetPosition(options, "video/model_quality", &typeid(User::eModelQuality)), -1);
  EXPECT_TRUE(SetPosition(options, "video/model_quality", 0, &typeid(User::eModelQuality)));
  // The table lists low=1 before high=0, so position 0 stores the value 1.
  EXPECT_EQ(options.modelQuality, User::ModelQualityLow);

  // Code that reads by path turns the position back into the value.
  eTestShadow read = static_cast<eTestShadow>(0);
  DDA::eValue value;
  ASSERT_TRUE(DDA::Get(filtered, ePath("shadow"), value, &typeid(eTestShadow)));
  // Wraps a pointer to the variable, so the assignment below writes straight into it. The value
  // holds position 1, which has to become 2: looked up in the unfiltered table, it would pick
  // sprite instead.
  DDA::eEnumValue<eTestShadow> readShadow(&read);
  readShadow = value;
  EXPECT_EQ(static_cast<int>(read), User::ShadowGroundShadowmap);
  User::eFxQuality fx = User::FxQualityLow;
  ASSERT_TRUE(DDA::Get(options, ePath("video/fx_quality"), value, &typeid(User::eFxQuality)));
  DDA::eEnumValue<User::eFxQuality> readFx(&fx);
  readFx = value;
  EXPECT_EQ(fx, User::FxQualityHigh);
}

TEST(EnumeratedProperty, TheEditorSeesNamesAndGetsPositionsEchoed) {
  eFiltered filtered;
  DDA::eListing listing;
  {
    // The request is not passed to anyone: it is in force while it exists, and DDA_Handle picks it
    // up from there. The block ends it before the calls further down start requests of their own.
    eRequest request;
    request.mode = eRequest::List | eRequest::WantText;
    request.listing = &listing;
    filtered.DDA_Handle();
  }
  // One entry per property in the order of declaration: shadow, forced, applied.
  ASSERT_EQ(listing.size(), 3u);
  DDA::eListEntry& shadow = listing[0];
  EXPECT_EQ(shadow.path.ToString(), "shadow");
  EXPECT_STREQ(shadow.text.c_str(), "ground_shadowmap");
  EXPECT_TRUE(shadow.value.hints.IsEnumeration());
  EXPECT_EQ(shadow.value.hints.GetEditor(), DDA::eParamHints::EditorCombo);
  // The editor's choices are the offered entries, and the position names one.
  EXPECT_EQ(ListText(DDA::GetValueList(shadow.value.hints, 0)),
            "none ground_shadowmap cross_shadowmap cross_filter_shadowmap");
  SharedBuffer text;
  // The hints alone are enough to turn a position into its name; neither the server nor the
  // enumeration type is needed.
  DDA::IntToText(1, &text, shadow.value.hints);
  EXPECT_STREQ(text.c_str(), "ground_shadowmap");
  EXPECT_STREQ(listing[1].text.c_str(), "");  // no entry: no name

  // The user picks cross_shadowmap (position 2); the entry gets the position
  // of the value now held, and its name.
  shadow.value.Set<int>(2);
  EXPECT_TRUE(DDA::SetFromEditor(filtered, shadow));
  EXPECT_EQ(static_cast<int>(filtered.shadow), User::ShadowCrossShadowmap);
  int echoed = -9;
  EXPECT_TRUE(shadow.value.Get<int>(echoed));
  EXPECT_EQ(echoed, 2);
  // A position outside the offered entries is refused; the echo says so.
  shadow.value.Set<int>(7);
  EXPECT_TRUE(DDA::SetFromEditor(filtered, shadow));
  // The call reported success all the same, so an editor learns of the refusal by comparing the
  // echoed position, still 2, with the 7 it sent.
  EXPECT_EQ(static_cast<int>(filtered.shadow), User::ShadowCrossShadowmap);
  EXPECT_TRUE(shadow.value.Get<int>(echoed));
  EXPECT_EQ(echoed, 2);
}

TEST(EnumeratedProperty, TheQueryFormLeavesTheSetToTheCaller) {
  eFiltered filtered;
  EXPECT_TRUE(SetPosition(filtered, "applied", 2, &typeid(User::eWaterReflection)));
  EXPECT_EQ(filtered.applied, User::WaterReflectionReal);
  Load(filtered, "{applied FAKE}");
  EXPECT_EQ(filtered.applied, User::WaterReflectionFake);
  // One application came from the set by position and one from the text, so both ways of changing
  // the property pass through the caller's branch.
  EXPECT_EQ(filtered.applications, 2);
  EXPECT_EQ(GetPosition(filtered, "applied", &typeid(User::eWaterReflection)), 1);
  EXPECT_EQ(filtered.applications, 2);  // a get applies nothing
}

}  // namespace
