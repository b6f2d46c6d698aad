// Drawing a bone tree: each bone's views of the current level of detail with
// its world transform and tint, its children, and the diagnostics of the
// console variable v_bones and the command v_bonesNames.
#include <string>
#include <vector>

#include "bone/bone.h"
#include "core/console.h"
#include "core/log_message.h"
#include "io/active_template.h"
#include "render/draw_state.h"
#include "render/pass_state.h"
#include "render/text/text_labels.h"
#include "view/shape_draw.h"

namespace {

// Draws each bone's axes (red x, green y, blue z, 10 units long).
Core::eConsoleVariable v_bones("v_bones", 0);

// The debug layer of lines, the info layer of world labels and the alignment
// that centres them.
constexpr int32_t kDebugLayer = 18;
constexpr int32_t kInfoLayer = 19;
constexpr uint32_t kLabelCentred = 0x11;

// Level of detail shared by the whole tree: DrawViews compares it with each view's own level, so
// SetDrawLevel has to run before the Draw call it is meant for, and the value stays until it is
// set again.
int32_t g_drawLevel = 0;

// The name prefixes of v_bonesNames; "*" alone: every bone.
std::vector<std::string>& NamePrefixes() {
  // Built on first use and never destroyed, so the list does not depend on the order in which
  // static objects are set up or torn down.
  static auto* prefixes = new std::vector<std::string>;
  return *prefixes;
}

// Compares without regard to the case of A to Z only; other bytes must be equal. "Tur" matches
// "turret_1", while a prefix longer than the name fails before any character is read past the
// name's end.
bool MatchesPrefix(const std::string& name, const std::string& prefix) {
  if (prefix == "*") return true;
  if (prefix.size() > name.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto a = static_cast<unsigned char>(name[i]);
    auto b = static_cast<unsigned char>(prefix[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Without arguments it prints the current setting, with a number it switches all names on or off,
// and with strings it replaces the list. Both setting forms check for the end of the line before
// touching the list, so a bad line leaves the old choice in force.
void BonesNamesCommand(ActiveTemplate::eParser& parser) {
  std::vector<std::string>& prefixes = NamePrefixes();
  parser.NextToken();
  switch (parser.GetType()) {
    case ActiveTemplate::eParser::End:
      if (prefixes.empty()) {
        Core::eLogMessage(Core::eLogMessage::Message) << "0\n";
      } else if (prefixes.front() == "*") {
        Core::eLogMessage(Core::eLogMessage::Message) << "1\n";
      } else {
        Core::eLogMessage(Core::eLogMessage::Message) << "Showing bones started from:\n";
        for (const std::string& prefix : prefixes) {
          Core::eLogMessage(Core::eLogMessage::Message) << " \"" << prefix << "\"\n";
        }
      }
      return;
    case ActiveTemplate::eParser::IntNumber: {
      const int value = parser.GetInt();
      parser.NextToken();
      if (!parser.CheckEnd()) return;
      prefixes.clear();
      // Any non-zero number, negative ones too, selects every bone; 0 leaves the list empty.
      if (value != 0) prefixes.emplace_back("*");
      return;
    }
    case ActiveTemplate::eParser::StringText: {
      // Gathered apart from the live list, which is replaced only once the whole line has been
      // accepted.
      std::vector<std::string> names;
      while (parser.GetType() == ActiveTemplate::eParser::StringText) {
        names.push_back(parser.ReadString());
        parser.NextToken();
      }
      if (!parser.CheckEnd()) return;
      prefixes = std::move(names);
      return;
    }
    default:
      (void)parser.CheckEnd();  // "syntax error"; the list stays
      return;
  }
}

const Core::eCommandRegistrar g_bonesNamesCommand(
    "v_bonesNames", &BonesNamesCommand, "\"name1\" \"name2\" \"...\" - show bones names started from parameters");

}  // namespace

namespace Bone {

int32_t GetDrawLevel() { return g_drawLevel; }
void SetDrawLevel(int32_t level) { g_drawLevel = level; }

}  // namespace Bone

// Recurses depth first, each bone before its children. The diagnostics come ahead of the flag
// tests, so a hidden or disabled bone still shows its label and axes, provided its parent is
// enabled and the walk gets to it.
void eBone::Draw(Render::eContext& context) {
  if (!Render::IsDepthOnlyPass()) {
    const std::vector<std::string>& prefixes = NamePrefixes();
    bool matched = false;
    for (const std::string& prefix : prefixes) {
      if (MatchesPrefix(name_.GetText(), prefix)) {
        matched = true;
        break;
      }
    }
    if (matched) {
      const Mat34& world = GetWorldMatrix();
      Render::SelectTextLabel(this, 0);
      Render::SetTextLabelText(GetName());
      Render::DrawTextLabel(context, world.T, kInfoLayer, kLabelCentred);
    }
    // An empty name list puts axes on every bone reached; otherwise only the matching bones get
    // them.
    if (v_bones.GetInt() != 0 && (matched || prefixes.empty())) {
      const Mat34& world = GetWorldMatrix();
      static constexpr uint32_t kAxisColours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000F0};
      const Vec3 ends[3] = {Vec3(10, 0, 0), Vec3(0, 10, 0), Vec3(0, 0, 10)};
      for (int axis = 0; axis < 3; ++axis) {
        Vec3 end;
        // The axis end goes through the world matrix as a point, so it turns and moves with the
        // bone: unrotated at (5, 0, 0), the x axis runs from there to (15, 0, 0).
        TransformPoint(end, ends[axis], world);
        Render::DrawLine(context, world.T, end, kAxisColours[axis], kDebugLayer);
      }
    }
  }
  // A bone's own views need both flags, but its children need only FlagEnabled. Clearing
  // FlagVisible therefore hides one bone, while clearing FlagEnabled cuts off its whole subtree.
  if ((flags_ & (FlagVisible | FlagEnabled)) == (FlagVisible | FlagEnabled)) DrawViews(context);
  if (flags_ & FlagEnabled) {
    for (tRef<eBone>& child : children_) child->Draw(context);
  }
}

void eBone::DrawViews(Render::eContext& context) {
  if (views_.empty()) return;
  const Mat34& world = GetWorldMatrix();
  // This bone is the one being drawn: its meshes take its tint.
  Render::eDrawState& state = Render::GetDrawState();
  // The draw state is shared, so the former tint is put back after the loop; otherwise this bone's
  // colour would carry over to whatever is drawn next.
  const uint32_t previousTint = state.tint;
  state.tint = colour_;
  const int32_t level = g_drawLevel;
  for (ViewEntry& entry : views_) {
    eView* view = entry.view.Get();
    if (!view || view->HasFlag(eView::FlagHidden)) continue;
    // Kinds below KindPoly ignore the level of detail. Others need an exact level, or andCoarser
    // with a coarser one: with views at levels 0 and 1 and andCoarser on the second, level 3 draws
    // the second; without it, level 3 draws neither.
    const bool drawn = view->GetKind() < eView::KindPoly || entry.lodLevel == level ||
                       (entry.andCoarser && level > static_cast<int32_t>(entry.lodLevel));
    if (drawn) view->Draw(context, world);
  }
  state.tint = previousTint;
}
