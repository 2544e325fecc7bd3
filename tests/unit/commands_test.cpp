// The built-in command groups, called as the bridge calls them.
#include "shell/core/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "context/context.h"
#include "shell/core/app.h"
#include "shell/core/bridge.h"
#include "shell/core/events.h"
#include "shell/core/resources.h"
#include "tests/unit/fake_backend.h"

namespace shell {
namespace {

// Each test gets its own App with one window, built from the first window record of the
// configuration. Commands are looked up and called directly with JSON arguments, so neither the
// key nor the access policy plays a part here.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = veltarin::BuildContext({"https://app.example.com/", nullptr, std::nullopt});
    ASSERT_TRUE(ctx);
    auto backend = std::make_unique<testing::FakeBackend>();
    // The App takes ownership of the backend below; this plain pointer stays usable for as long as
    // `app_` lives.
    backend_ = backend.get();
    app_ = std::make_shared<App>(std::move(*ctx), std::move(backend), "key");
    auto builder = WindowBuilder::FromConfig(*app_, app_->config().app.windows[0]);
    ASSERT_TRUE(builder);
    auto window = std::move(*builder).Build();
    ASSERT_TRUE(window);
    window_ = *window;
  }

  // An unknown command gives the error "no handler" instead of a crash. A test that compares the
  // message can therefore tell a missing command from one that refused its arguments.
  CommandResult Run(std::string_view group, std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    const CommandHandler* handler = app_->commands().Find(group, command);
    if (!handler) return MakeError("no handler");
    return (*handler)(Invocation{*app_, *window_, command, args});
  }

  // Records a failure with the command's name and then returns null, so the test goes on. Inside
  // the fixture this name hides the free function Ok().
  nlohmann::json Ok(std::string_view group, std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto r = Run(group, command, std::move(args));
    EXPECT_TRUE(r) << group << "|" << command << ": " << (r ? "" : r.error().message);
    return r ? *r : nlohmann::json();
  }

  // Returns the error's message for comparison, or an empty text if the command unexpectedly
  // succeeded.
  std::string Fails(std::string_view group, std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto r = Run(group, command, std::move(args));
    EXPECT_FALSE(r) << group << "|" << command;
    return r ? "" : r.error().message;
  }

  testing::FakeBackend* backend_ = nullptr;
  std::shared_ptr<App> app_;
  Window* window_ = nullptr;
};

TEST_F(CommandsTest, EveryGrantedCommandOutsideMenuAndTrayHasAHandler) {
  const auto* registry = &app_->commands();
  for (const auto& [key, _] : app_->policy().allowed_commands) {
    // Drops the seven characters of "plugin:". The key "plugin:window|title" becomes
    // "window|title", which is split at the bar into the group "window" and the command "title".
    std::string_view rest = std::string_view(key).substr(7);
    const auto bar = rest.find('|');
    const auto group = rest.substr(0, bar);
    const bool absent_by_design = group == "menu" || group == "tray";
    // The comparison works both ways: a granted command without a handler fails, and so does a
    // menu or tray command that has gained one.
    EXPECT_EQ(registry->Find(group, rest.substr(bar + 1)) == nullptr, absent_by_design) << key;
  }
}

TEST_F(CommandsTest, WindowQueriesAnswerFromTheWindow) {
  EXPECT_EQ(Ok("window", "title"), "Вельтарин");
  EXPECT_EQ(Ok("window", "inner_size"), (nlohmann::json{{"width", 1400}, {"height", 900}}));
  EXPECT_EQ(Ok("window", "is_resizable"), true);
  EXPECT_EQ(Ok("window", "theme"), "light");
  EXPECT_EQ(Ok("window", "get_all_windows"), nlohmann::json::array({"main"}));
  EXPECT_EQ(Ok("window", "current_monitor"), nullptr);
  // `label` chooses the window to query; without it the calling window answers. An unknown label
  // and a label of the wrong type fail with different messages.
  EXPECT_EQ(Ok("window", "title", {{"label", "main"}}), "Вельтарин");
  EXPECT_EQ(Fails("window", "title", {{"label", "nope"}}), "window not found");
  EXPECT_EQ(Fails("window", "title", {{"label", 3}}), "argument `label` must be a string");
  EXPECT_EQ(Ok("window", "is_maximized"), false);
  // Toggled twice, to show that the command reads the present state and does not simply maximize.
  Ok("window", "internal_toggle_maximize");
  EXPECT_EQ(Ok("window", "is_maximized"), true);
  Ok("window", "internal_toggle_maximize");
  EXPECT_EQ(Ok("window", "is_maximized"), false);
  EXPECT_EQ(Ok("window", "monitor_from_point", {{"x", 1}, {"y", 1}}), nullptr);  // the fake has no monitors
  EXPECT_EQ(Ok("webview", "webview_size"), (nlohmann::json{{"width", 1400}, {"height", 900}}));
  EXPECT_EQ(Ok("webview", "get_all_webviews"), nlohmann::json::parse(R"([{"label":"main","windowLabel":"main"}])"));
  EXPECT_FALSE(Run("webview", "internal_toggle_devtools"));
}

TEST_F(CommandsTest, PathOperations) {
  namespace fs = std::filesystem;
  // The parts are joined to "a/b/../c/d.txt" and then normalized, where "b/.." cancels out. The
  // work is done on the text alone; none of these folders has to exist.
  EXPECT_EQ(Ok("path", "join", {{"paths", {"a", "b/../c", "d.txt"}}}), "a/c/d.txt");
  // An absolute part discards what stands before it, so "/x" is lost.
  EXPECT_EQ(Ok("path", "join", {{"paths", {"/x", "/y"}}}), "/y");
  // Removes the "." step, the doubled slash, the pair "c/.." and the slash at the end. An empty
  // path becomes "." and not an empty text.
  EXPECT_EQ(Ok("path", "normalize", {{"path", "/a/./b//c/../d/"}}), "/a/b/d");
  EXPECT_EQ(Ok("path", "normalize", {{"path", ""}}), ".");
  // Unlike join, resolve starts from the current folder, so its result is absolute even for
  // relative parts. In the next case "/etc" discards both that folder and "a".
  EXPECT_EQ(Ok("path", "resolve", {{"paths", {"a", "b"}}}), (fs::current_path() / "a" / "b").string());
  EXPECT_EQ(Ok("path", "resolve", {{"paths", {"a", "/etc", "x"}}}), "/etc/x");
  EXPECT_EQ(Ok("path", "dirname", {{"path", "/a/b/c.txt"}}), "/a/b");
  // A bare file name has the parent "."; only the root has none and fails.
  EXPECT_EQ(Ok("path", "dirname", {{"path", "c.txt"}}), ".");
  EXPECT_EQ(Fails("path", "dirname", {{"path", "/"}}), "Path doesn't have a parent");
  // Only the last extension counts, and it comes without its dot: "b.tar.gz" gives "gz".
  EXPECT_EQ(Ok("path", "extname", {{"path", "/a/b.tar.gz"}}), "gz");
  EXPECT_EQ(Fails("path", "extname", {{"path", "/a/b"}}), "Path does not have an extension");
  EXPECT_EQ(Ok("path", "basename", {{"path", "/a/b.txt"}}), "b.txt");
  // `ext` is given with its dot and is cut from the end of the name.
  EXPECT_EQ(Ok("path", "basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
  EXPECT_EQ(Fails("path", "basename", {{"path", "/"}}), "Path does not have a basename");
  EXPECT_EQ(Ok("path", "is_absolute", {{"path", "/a"}}), true);
  EXPECT_EQ(Ok("path", "is_absolute", {{"path", "a"}}), false);
  EXPECT_EQ(Fails("path", "normalize"), "missing required argument `path`");
}

TEST_F(CommandsTest, StandardDirectoriesFollowTheEnvironment) {
  const char* home = std::getenv("HOME");
  // Must stop the test, because building a path from a null pointer below is undefined.
  ASSERT_NE(home, nullptr);
  // The number selects the base folder: 21 gives the home folder here, 14 a folder ending in the
  // application's identifier, and 12 the temporary folder. An optional `path` is appended to the
  // result.
  EXPECT_EQ(Ok("path", "resolve_directory", {{"directory", 21}}), std::filesystem::path(home).lexically_normal().string());
  auto app_data = Ok("path", "resolve_directory", {{"directory", 14}, {"path", "x/y"}}).get<std::string>();
  EXPECT_TRUE(app_data.ends_with("/ru.veltarin.desktop/x/y")) << app_data;
  EXPECT_TRUE(std::filesystem::path(app_data).is_absolute());
  EXPECT_EQ(Ok("path", "resolve_directory", {{"directory", 12}}),
            std::filesystem::temp_directory_path().lexically_normal().string());
  // 0 and 24 lie just outside the accepted range of 1 to 23, and -1 checks that a negative number
  // is refused as well.
  for (int bad : {0, 24, -1})
    EXPECT_EQ(Fails("path", "resolve_directory", {{"directory", bad}}),
              "argument `directory` must be a base directory number from 1 to 23");
}

TEST_F(CommandsTest, ImagesLiveAsResourcesUntilClosed) {
  // Two pixels of four bytes each: 2 × 1 × 4 = 8 numbers. The command returns only a resource id,
  // which later calls pass as `rid`.
  const auto rid = Ok("image", "new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(Ok("image", "size", {{"rid", rid}}), (nlohmann::json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(Ok("image", "rgba", {{"rid", rid}}), nlohmann::json({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Fails("image", "new", {{"rgba", {1, 2, 3}}, {"width", 2}, {"height", 1}}),
            "the pixels do not fit the size: expected width × height × 4 bytes");
  // The length is right, 1 × 1 × 4 = 4, so it is the value 256 alone, one above the largest byte,
  // that causes the refusal.
  EXPECT_EQ(Fails("image", "new", {{"rgba", {256, 0, 0, 0}}, {"width", 1}, {"height", 1}}),
            "argument `rgba` must be an array of bytes");

  // The encoded form is the four letters RGBA, one byte each for width and height, then the
  // pixels. The character literals turn into numbers in the JSON array, so this is a 1 × 1 image
  // with the pixel 9, 8, 7, 6.
  const auto decoded = Ok("image", "from_bytes", {{"bytes", {'R', 'G', 'B', 'A', 1, 1, 9, 8, 7, 6}}});
  EXPECT_EQ(Ok("image", "rgba", {{"rid", decoded}}), nlohmann::json({9, 8, 7, 6}));
  EXPECT_EQ(Fails("image", "from_bytes", {{"bytes", {0, 1, 2}}}), "unsupported image format");

  const auto file = std::filesystem::temp_directory_path() / "veltarin-image-test.rgba";
  {
    // Binary mode keeps the bytes as written, and the inner block closes the stream, so the whole
    // file is on disk before the command reads it.
    std::ofstream out(file, std::ios::binary);
    out << "RGBA" << '\x01' << '\x01' << "abcd";
  }
  const auto from_file = Ok("image", "from_path", {{"path", file.string()}});
  EXPECT_EQ(Ok("image", "size", {{"rid", from_file}}), (nlohmann::json{{"width", 1}, {"height", 1}}));
  std::filesystem::remove(file);
  EXPECT_TRUE(Fails("image", "from_path", {{"path", file.string()}}).starts_with("failed to read image"));

  Ok("resources", "close", {{"rid", rid}});
  // After the close, image commands say the id is not an image, while a second close says it was
  // not found; both must fail.
  EXPECT_EQ(Fails("image", "size", {{"rid", rid}}), "resource id " + rid.dump() + " is not an image");
  EXPECT_EQ(Fails("resources", "close", {{"rid", rid}}), "resource id " + rid.dump() + " not found");
}

TEST_F(CommandsTest, EventsReachListenersInTheirWindowsAndTheHost) {
  auto& state = *backend_->windows[0];
  std::vector<nlohmann::json> host_seen;
  app_->events().ListenHost("ping", [&](const nlohmann::json& p) { host_seen.push_back(p); });

  // Two numbers are in play: `handler` 42 is the page's own callback number, and `id` is the
  // listener's id returned by the command. The delivered text names the callback on its second
  // line and carries the id in its JSON.
  const auto id = Ok("event", "listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 42}});
  Ok("event", "emit", {{"event", "ping"}, {"payload", {{"n", 1}}}});
  ASSERT_EQ(state.shim_texts.size(), 1u);
  EXPECT_EQ(state.shim_texts[0],
            ("event\n42\n" + nlohmann::json{{"event", "ping"}, {"id", id}, {"payload", {{"n", 1}}}}.dump()));
  const std::vector<nlohmann::json> expected_host = {nlohmann::json{{"n", 1}}};
  EXPECT_EQ(host_seen, expected_host);

  // Succeeds although no window has this label; the event just reaches nobody here.
  Ok("event", "emit_to", {{"target", {{"kind", "Window"}, {"label", "elsewhere"}}}, {"event", "ping"}});
  EXPECT_EQ(state.shim_texts.size(), 1u);  // not for this window
  // A plain string is also accepted as a target and names the label. `payload` may be left out.
  Ok("event", "emit_to", {{"target", "main"}, {"event", "ping"}});
  EXPECT_EQ(state.shim_texts.size(), 2u);
  // Still the one event from the untargeted emit: the host listener did not receive the two sent
  // to a target.
  EXPECT_EQ(host_seen.size(), 1u);

  // Removal goes by the id that listen returned, not by the callback number 42.
  Ok("event", "unlisten", {{"event", "ping"}, {"eventId", id}});
  Ok("event", "emit", {{"event", "ping"}});
  EXPECT_EQ(state.shim_texts.size(), 2u);
  EXPECT_EQ(Fails("event", "listen", {{"event", "bad name!"}, {"handler", 1}}),
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  EXPECT_EQ(Fails("event", "listen", {{"event", "ok"}, {"handler", "x"}}), "argument `handler` must be a callback number");

  Ok("app", "register_listener", {{"event", "back"}, {"handler", 5}});
  Ok("app", "remove_listener", {{"event", "back"}, {"handler", 5}});
  // The listener is already gone, so a second removal is an error and not a silent success.
  EXPECT_FALSE(Run("app", "remove_listener", {{"event", "back"}, {"handler", 5}}));
}

// Callback numbers belong to a document and start again with the next one. If the old listener for
// "a" outlived its page, the event would call callback 1 of the new page, which now listens for
// "b". Listeners of the other window and of the host must survive.
TEST_F(CommandsTest, ANewDocumentTakesItsWindowsPageListenersAlongAndNothingElse) {
  auto other_record = app_->config().app.windows[0];
  other_record.label = "other";
  auto other_builder = WindowBuilder::FromConfig(*app_, other_record);
  ASSERT_TRUE(other_builder);
  ASSERT_TRUE(std::move(*other_builder).Build());
  auto& main_state = *backend_->windows[0];
  auto& other_state = *backend_->windows[1];
  auto* hub = &app_->events();
  std::vector<nlohmann::json> host_seen;
  hub->ListenHost("a", [&](const nlohmann::json& p) { host_seen.push_back(p); });
  // The same event and callback number as in `main`, so only the window's label sets the two
  // listeners apart.
  hub->ListenPage("a", "other", 1);

  // The old page of `main`: callback 1 for "a", an application-level listener with callback 2.
  Ok("event", "listen", {{"event", "a"}, {"handler", 1}});
  Ok("app", "register_listener", {{"event", "back"}, {"handler", 2}});
  // No close is under way, so this is an ordinary navigation: the window stays and only its page's
  // listeners go.
  main_state.delegate->OnDocumentReplaced();
  // The new page numbers its callbacks from 1 again.
  const auto b_id = Ok("event", "listen", {{"event", "b"}, {"handler", 1}});

  Ok("event", "emit", {{"event", "a"}, {"payload", "for a"}});
  // The text after << is evaluated only when the check fails, so index 0 is not read while the
  // list is empty.
  EXPECT_TRUE(main_state.shim_texts.empty()) << main_state.shim_texts[0];
  EXPECT_EQ(other_state.shim_texts.size(), 1u);
  EXPECT_EQ(host_seen, std::vector<nlohmann::json>{"for a"});

  Ok("event", "emit", {{"event", "b"}, {"payload", "for b"}});
  ASSERT_EQ(main_state.shim_texts.size(), 1u);
  // Exactly one text, with the id of the new listener, shows that the fresh registration works
  // after the clean-up.
  EXPECT_EQ(main_state.shim_texts[0],
            ("event\n1\n" + nlohmann::json{{"event", "b"}, {"id", b_id}, {"payload", "for b"}}.dump()));
  // The application-level listener went with the old document too, so there is nothing left to
  // remove.
  EXPECT_EQ(Fails("app", "remove_listener", {{"event", "back"}, {"handler", 2}}),
            "no listener with handler 2 for this event");
}

}  // namespace
}  // namespace shell
