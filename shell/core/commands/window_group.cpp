// plugin:window — the granted queries, answered from the real window through the backend.
#include "shell/core/app.h"
#include "shell/core/commands/groups.h"

namespace shell::commands {

// Kept outside the unnamed namespace because the webview commands use it too, with their own
// `not_found` text. A missing or null `label` selects the window the call came from. On success
// the pointer is never null and isn't owned by the caller.
Result<Window*> LabelledWindow(const Invocation& in, std::string_view not_found) {
  auto it = in.args.find("label");
  if (it == in.args.end() || it->is_null()) return &in.window;
  if (!it->is_string()) return MakeError("argument `label` must be a string");
  Window* w = in.app.GetWindow(it->get_ref<const std::string&>());
  if (!w) return MakeError(std::string(not_found));
  return w;
}

namespace {

// nlohmann::json reads a braced list as an object when each element is a pair starting with a
// string; otherwise the same braces make an array.
nlohmann::json ToJson(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json ToJson(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
nlohmann::json ToJson(const Monitor& m) {
  return {{"name", m.name},
          {"position", ToJson(m.position)},
          {"size", ToJson(m.size)},
          {"workArea", {{"position", ToJson(m.work_position)}, {"size", ToJson(m.work_size)}}},
          {"scaleFactor", m.scale_factor}};
}
// No monitor becomes JSON null. `*m` is a plain Monitor, so the call picks the overload above and
// doesn't recurse.
nlohmann::json ToJson(const std::optional<Monitor>& m) { return m ? ToJson(*m) : nlohmann::json(nullptr); }

// The window a command is about: the one named by `label`, or the caller's own.
Result<Window*> Target(const Invocation& in) { return LabelledWindow(in, "window not found"); }

// A command answered from the target window by `query`.
template <class Query>
CommandHandler Ask(Query query) {
  // `query` is captured by copy because the handler outlives the call to Ask. The window is looked
  // up anew at each invocation, so one table serves every window.
  return [query](const Invocation& in) -> CommandResult {
    auto w = Target(in);
    if (!w) return w.error();
    // The parentheses matter: with braces nlohmann::json may take the value for a list and wrap it
    // in a one-element array.
    return nlohmann::json(query((*w)->native()));
  };
}

// The left and top edges belong to the monitor, the right and bottom ones don't. With monitors
// 1920 wide at x = 0 and x = 1920, the point 1919.5 is on the first and 1920 on the second, so
// neighbours never both claim a shared edge. The sums are made in double, which also suits
// monitors at negative positions: -1920 + 1920 ends at 0.
bool Contains(const Monitor& m, double x, double y) {
  return x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width) &&
         y < m.position.y + static_cast<double>(m.size.height);
}

}  // namespace

// Questions about one window go through Ask or Target and honour `label`. Those about monitors,
// the cursor or the list of windows go to the backend or the app and ignore it.
CommandTable WindowGroup() {
  CommandTable t;
  t["title"] = Ask([](const NativeWindow& w) { return w.Title(); });
  t["scale_factor"] = Ask([](const NativeWindow& w) { return w.ScaleFactor(); });
  t["inner_position"] = Ask([](const NativeWindow& w) { return ToJson(w.InnerPosition()); });
  t["outer_position"] = Ask([](const NativeWindow& w) { return ToJson(w.OuterPosition()); });
  t["inner_size"] = Ask([](const NativeWindow& w) { return ToJson(w.InnerSize()); });
  t["outer_size"] = Ask([](const NativeWindow& w) { return ToJson(w.OuterSize()); });
  t["is_fullscreen"] = Ask([](const NativeWindow& w) { return w.IsFullscreen(); });
  t["is_minimized"] = Ask([](const NativeWindow& w) { return w.IsMinimized(); });
  t["is_maximized"] = Ask([](const NativeWindow& w) { return w.IsMaximized(); });
  t["is_focused"] = Ask([](const NativeWindow& w) { return w.IsFocused(); });
  t["is_decorated"] = Ask([](const NativeWindow& w) { return w.IsDecorated(); });
  t["is_resizable"] = Ask([](const NativeWindow& w) { return w.IsResizable(); });
  t["is_maximizable"] = Ask([](const NativeWindow& w) { return w.IsMaximizable(); });
  t["is_minimizable"] = Ask([](const NativeWindow& w) { return w.IsMinimizable(); });
  t["is_closable"] = Ask([](const NativeWindow& w) { return w.IsClosable(); });
  t["is_visible"] = Ask([](const NativeWindow& w) { return w.IsVisible(); });
  t["is_enabled"] = Ask([](const NativeWindow& w) { return w.IsEnabled(); });
  t["is_always_on_top"] = Ask([](const NativeWindow& w) { return w.IsAlwaysOnTop(); });
  // Anything other than dark is reported as light, so the page sees just these two words.
  t["theme"] = Ask([](const NativeWindow& w) { return w.CurrentTheme() == Theme::dark ? "dark" : "light"; });
  t["current_monitor"] = Ask([](const NativeWindow& w) { return ToJson(w.CurrentMonitor()); });
  t["primary_monitor"] = [](const Invocation& in) -> CommandResult {
    const auto monitors = in.app.backend().Monitors();
    // The first monitor in the backend's list is taken as the primary one, so this answer depends
    // on the order of that list. An empty list gives null.
    return monitors.empty() ? nlohmann::json(nullptr) : ToJson(monitors.front());
  };
  t["available_monitors"] = [](const Invocation& in) -> CommandResult {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& m : in.app.backend().Monitors()) out.push_back(ToJson(m));
    return out;
  };
  // Both coordinates are required, and `x` is checked first. Where monitors overlap, the first in
  // the backend's list wins; a point on none of them answers null rather than an error.
  t["monitor_from_point"] = [](const Invocation& in) -> CommandResult {
    auto x = NumberArg(in.args, "x");
    if (!x) return x.error();
    auto y = NumberArg(in.args, "y");
    if (!y) return y.error();
    for (const auto& m : in.app.backend().Monitors())
      if (Contains(m, *x, *y)) return ToJson(m);
    return nlohmann::json(nullptr);
  };
  t["cursor_position"] = [](const Invocation& in) -> CommandResult {
    return ToJson(in.app.backend().CursorPosition());
  };
  t["get_all_windows"] = [](const Invocation& in) -> CommandResult {
    nlohmann::json out = nlohmann::json::array();
    for (const Window* w : in.app.Windows()) out.push_back(w->label());
    return out;
  };
  t["internal_toggle_maximize"] = [](const Invocation& in) -> CommandResult {
    auto w = Target(in);
    if (!w) return w.error();
    NativeWindow& native = (*w)->native();
    // Only a window the user could maximize himself is toggled.
    if (native.IsResizable() && native.IsMaximizable()) native.SetMaximized(!native.IsMaximized());
    // The answer is null whether or not the window was toggled, so a page that needs to know must
    // ask `is_maximized`.
    return nlohmann::json(nullptr);
  };
  // Activities and scenes exist only on mobile systems; a desktop window has neither.
  t["activity_name"] = [](const Invocation&) -> CommandResult {
    return MakeError("activity_name is only available on Android");
  };
  t["scene_identifier"] = [](const Invocation&) -> CommandResult {
    return MakeError("scene_identifier is only available on iOS");
  };
  return t;
}

}  // namespace shell::commands
