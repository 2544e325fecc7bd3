// plugin:webview — the granted queries. Each window holds one view, labelled like the window,
// filling its whole client area.
#include "shell/core/app.h"
#include "shell/core/commands/groups.h"

namespace shell::commands {
namespace {

// The view a command is about: each window holds one, labelled like it.
Result<Window*> TargetView(const Invocation& in) { return LabelledWindow(in, "webview not found"); }

}  // namespace

CommandTable WebviewGroup() {
  CommandTable t;
  t["get_all_webviews"] = [](const Invocation& in) -> CommandResult {
    nlohmann::json out = nlohmann::json::array();
    for (const Window* w : in.app.Windows()) out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    return out;
  };
  t["webview_position"] = [](const Invocation& in) -> CommandResult {
    auto w = TargetView(in);
    if (!w) return w.error();
    return nlohmann::json{{"x", 0}, {"y", 0}};  // relative to the window's client area, which it fills
  };
  t["webview_size"] = [](const Invocation& in) -> CommandResult {
    auto w = TargetView(in);
    if (!w) return w.error();
    const PhysicalSize s = (*w)->native().InnerSize();
    return nlohmann::json{{"width", s.width}, {"height", s.height}};
  };
  t["internal_toggle_devtools"] = [](const Invocation&) -> CommandResult {
    return MakeError("developer tools are disabled in this build");
  };
  return t;
}

}  // namespace shell::commands
