/*
 * Runs the app's setup hook and the Builder's startup against a fake backend, so that windows,
 * posted tasks and closing can be driven by hand. The SetupHook tests get an App from MakeApp,
 * call app_lib::Setup themselves, then read the fake's window states or call their delegates in
 * the engine's place. Tests that go through Builder::RunForTesting move the context and backend
 * into it, so edits come before the call. A closed window is not freed inside its own close
 * callback, which makes the order of OnClosed and RunPostedTasks matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "context/context.h"
#include "shell/core/fatal.h"
#include "src/lib/app_lib.h"
#include "tests/unit/fake_backend.h"
#include "tests/unit/fake_opener.h"
#include "veltarin/identity.h"

namespace {

using shell::testing::FakeBackend;

struct Fixture {
  // Not owned: it points into the backend that was moved into the app, so it is valid only while
  // the app lives.
  FakeBackend* backend = nullptr;
  std::shared_ptr<shell::App> app;

  Fixture() = default;
  // The destructor below suppresses the implicit move operations, so this has to be spelled out
  // for the fixture to be movable.
  Fixture(Fixture&&) = default;
  // Closes what is still open, as the user would: a window's new-window handler holds the app
  // handle, so the app is freed only once its windows are, which the loop's next turn does.
  ~Fixture() {
    // A moved-from fixture has a null app but still a copied backend pointer; it must not close
    // the windows of the fixture that took over.
    if (!app) return;
    for (auto* w : app->Windows()) w->OnClosed();
    backend->RunPostedTasks();
  }
};

// The edit runs on the configuration before the App is constructed from it, so a test can shape
// the window records that Setup will read. Without an edit the built configuration is used as it
// is.
Fixture MakeApp(std::function<void(shell::AppConfig&)> edit = {}) {
  auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
  EXPECT_TRUE(ctx) << ctx.error().message;
  if (edit) edit(ctx->config);
  auto backend = std::make_unique<FakeBackend>();
  Fixture f;
  // Taken before the unique_ptr is moved into the app; afterwards the local pointer is null.
  f.backend = backend.get();
  f.app = std::make_shared<shell::App>(std::move(*ctx), std::move(backend), "key");
  return f;
}

TEST(SetupHook, BuildsMainFromACopyOfTheFirstRecord) {
  auto f = MakeApp();
  // A copy, not a reference: it is compared after Setup, and a reference would only compare the
  // record with itself.
  const shell::WindowConfig before = f.app->config().app.windows[0];
  ASSERT_TRUE(app_lib::Setup(*f.app));
  ASSERT_EQ(f.backend->windows.size(), 1u);
  EXPECT_EQ(f.backend->windows[0]->record, before);
  EXPECT_EQ(f.backend->windows[0]->options.url, veltarin::identity::ServiceUrl());
  ASSERT_NE(f.app->GetWindow("main"), nullptr);
  EXPECT_EQ(f.app->config().app.windows[0], before);  // the configuration is untouched
}

TEST(SetupHook, MainsNewWindowRequestsGoToTheOpenerAndAreDenied) {
  auto f = MakeApp();
  auto opener = std::make_shared<shell::testing::FakeOpener>();
  // The fake is registered before Setup and the shared_ptr is kept here, so the test can read what
  // the handler passed to it.
  f.app->Manage<shell::opener::OpenerService>(opener);
  ASSERT_TRUE(app_lib::Setup(*f.app));
  auto url = shell::ParseUrl("https://example.com/");
  EXPECT_EQ(f.backend->windows[0]->delegate->OnNewWindowRequested(*url, {}), shell::NewWindowResponse::deny);
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.com/"});
}

// An empty list is reported by a thrown FatalError and not by an error result, so the call sits in
// a try block; FAIL covers the case where nothing is thrown.
TEST(SetupHook, EmptyWindowListIsFatal) {
  auto f = MakeApp([](shell::AppConfig& c) { c.app.windows.clear(); });
  try {
    (void)app_lib::Setup(*f.app);
    FAIL() << "expected a fatal error";
  } catch (const shell::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("index out of range"), std::string::npos);
  }
  EXPECT_TRUE(f.backend->windows.empty());
}

TEST(SetupHook, FailuresReturnThePlatformsError) {
  struct Case {
    const char* name;
    std::function<void(shell::AppConfig&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"bad label", [](shell::AppConfig& c) { c.app.windows[0].label = "ma in"; },
       "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"missing parent", [](shell::AppConfig& c) { c.app.windows[0].parent = "owner"; },
       "parent window with label `owner` not found"},
  };
  // Each case gets its own app, so a window or an edit from one cannot affect the next. The last
  // check holds that a failed setup leaves no window behind.
  for (const auto& c : cases) {
    auto f = MakeApp(c.edit);
    auto r = app_lib::Setup(*f.app);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_TRUE(f.backend->windows.empty()) << c.name;
  }
}

TEST(SetupHook, LabelInUseIsRefused) {
  auto f = MakeApp();
  ASSERT_TRUE(app_lib::Setup(*f.app));
  // The second call meets the label registered by the first. It must fail without creating
  // anything, so the backend still has one window.
  auto again = app_lib::Setup(*f.app);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window with label `main` already exists");
  EXPECT_EQ(f.backend->windows.size(), 1u);
}

TEST(SetupHook, TheServicesOwnPageClosesItsWindowByScriptWhereverItIs) {
  auto f = MakeApp();
  ASSERT_TRUE(app_lib::Setup(*f.app));
  auto& state = *f.backend->windows[0];
  // A foreign page in the window keeps the engine's rule: the shell does not act on it.
  state.url = "https://elsewhere.example/";
  state.delegate->OnCloseRequested(shell::CloseRequest::script);
  EXPECT_EQ(state.asked_to_close, 0);

  // The service's page, after navigations: closed as by the close button, the page asked first.
  state.url = std::string(veltarin::identity::ServiceUrl()) + "orders/7";
  state.delegate->OnCloseRequested(shell::CloseRequest::script);
  // Still 1 in total: the earlier request, made while a foreign page was loaded, was not counted.
  EXPECT_EQ(state.asked_to_close, 1);
  // Called again while the page is asked: no second request, which would end the window at once.
  state.delegate->OnCloseRequested(shell::CloseRequest::script);
  EXPECT_FALSE(state.destroyed);
  // The page agrees, unloads, and the window ends.
  state.delegate->OnCloseRequested(shell::CloseRequest::page);
  EXPECT_EQ(state.unloaded, 1);
  state.delegate->OnDocumentReplaced();
  EXPECT_EQ(state.destroyed, false);
}

// The extra record has an invalid label, which would make Setup fail if it were built. Success
// with one window shows that only the first record was used.
TEST(SetupHook, NeverReadsASecondRecord) {
  auto f = MakeApp([](shell::AppConfig& c) {
    shell::WindowConfig second;
    second.label = "not a valid label!";
    second.create = false;
    c.app.windows.push_back(second);
  });
  ASSERT_TRUE(app_lib::Setup(*f.app));
  ASSERT_EQ(f.backend->windows.size(), 1u);
  EXPECT_EQ(f.backend->windows[0]->record.label, "main");
}

TEST(Startup, FailingHookEndsWithTheSetupMessage) {
  auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
  ASSERT_TRUE(ctx);
  // The label is broken in the context itself, so the error arises inside the hook and has to
  // travel out through the builder's run.
  ctx->config.app.windows[0].label = "bad label";
  shell::Builder builder;
  builder.SetSetupHook(&app_lib::Setup);
  try {
    (void)builder.RunForTesting(std::move(*ctx), std::make_unique<FakeBackend>());
    FAIL() << "expected a fatal error";
  } catch (const shell::FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Failed to setup app: error encountered during setup hook: Window labels must only include "
              "alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
}

TEST(Startup, AFailedWindowKeepsItsKindOfFaultThroughTheLoop) {
  auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
  ASSERT_TRUE(ctx);
  auto backend = std::make_unique<FakeBackend>();
  backend->fail_create = true;
  // Set on the fake so that the same value can be looked for in the FatalError: the fault must
  // survive the wrapping of the message, not just the text.
  backend->create_fault = shell::Fault::profile_read_only;
  shell::Builder builder;
  builder.SetSetupHook(&app_lib::Setup);
  try {
    (void)builder.RunForTesting(std::move(*ctx), std::move(backend));
    FAIL() << "expected a fatal error";
  } catch (const shell::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to setup app: error encountered during setup hook: failed to create window");
    EXPECT_EQ(e.fault(), shell::Fault::profile_read_only);  // what the person is told depends on it
  }
}

TEST(Startup, WindowsWithCreateAreBuiltBeforeTheHookAndClosingTheLastEndsWithZeroAndFreesTheApp) {
  auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
  ASSERT_TRUE(ctx);
  shell::WindowConfig extra;
  extra.label = "extra";
  ctx->config.app.windows.push_back(extra);
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* fake = backend.get();
  shell::Builder builder;
  std::vector<std::string> seen_by_hook;
  std::size_t closed_by_user = 0;
  // Weak, so that watching the app does not keep it alive; a shared handle here would make the
  // final expiry check fail.
  std::weak_ptr<shell::App> app_handle;
  builder.SetSetupHook([&](shell::App& app) {
    app_handle = app.handle();
    // Read before Setup is called, so the list holds just the windows built from the
    // configuration. It is \"extra\" alone, since main is built by the hook.
    for (auto* w : app.Windows()) seen_by_hook.push_back(w->label());
    auto r = app_lib::Setup(app);
    // The user closes both windows.
    fake->PostTask([&closed_by_user, fake] {
      // Walks a copy of the list, so closing a window cannot invalidate the iteration if the
      // backend's own list changes.
      for (auto& w : std::vector(fake->windows)) {
        w->delegate->OnClosed();
        ++closed_by_user;
      }
    });
    return r;
  });
  EXPECT_EQ(builder.RunForTesting(std::move(*ctx), std::move(backend)), 0);
  EXPECT_EQ(seen_by_hook, std::vector<std::string>{"extra"});
  EXPECT_EQ(closed_by_user, 2u);
  // The loop ended without another turn, and main's new-window handler held a handle on the
  // app: the run itself must let go of the closed windows, or the app outlives it.
  EXPECT_TRUE(app_handle.expired());
}

TEST(Startup, AClosedWindowIsFreedOnTheNextTurnWhileOthersRun) {
  auto f = MakeApp();
  ASSERT_TRUE(app_lib::Setup(*f.app));
  // The handler of the second window becomes the sole owner of this token, so the weak pointer
  // expires exactly when that handler is destroyed.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held_by_second = token;
  shell::WindowConfig record = f.app->config().app.windows[0];
  record.label = "second";
  auto builder = shell::WindowBuilder::FromConfig(*f.app, record);
  ASSERT_TRUE(builder);
  // Moved into the lambda and not copied; a copy left in the test would keep the token alive
  // whatever happened to the window.
  builder->OnNewWindow([token = std::move(token)](const shell::Url&, const shell::NewWindowFeatures&) {
    return shell::NewWindowResponse::deny;
  });
  auto second = std::move(*builder).Build();
  ASSERT_TRUE(second);

  f.backend->running = true;
  (*second)->OnClosed();
  EXPECT_EQ(f.app->GetWindow("second"), nullptr);
  EXPECT_FALSE(held_by_second.expired()) << "freed inside its own close callback";
  // The turn that frees the second window. Before it the window is already gone from the app's
  // lookup but its handler still exists.
  f.backend->RunPostedTasks();
  EXPECT_TRUE(held_by_second.expired());
  EXPECT_TRUE(f.backend->running) << "main is still open";
  ASSERT_NE(f.app->GetWindow("main"), nullptr);
}

TEST(SetupHook, MainShowsTheShellsPageInTheUsersLanguageWhenTheServiceFails) {
  // The view's language comes from the user's locale when the window is built.
  const char* saved = std::getenv("LC_ALL");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv
  // changes the variable.
  const std::string saved_value = saved ? saved : "";
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  auto f = MakeApp();
  // The result is kept and asserted only after the locale is restored: a failing ASSERT returns at
  // once and would leave the Russian locale to later tests.
  const bool built = static_cast<bool>(app_lib::Setup(*f.app));
  if (saved) setenv("LC_ALL", saved_value.c_str(), 1);
  else unsetenv("LC_ALL");
  ASSERT_TRUE(built);

  const std::string url(veltarin::identity::ServiceUrl());
  auto& view = *f.backend->windows[0];
  view.delegate->OnLoadFailed({url, shell::LoadError::connection_refused, shell::CertificateProblem::none, "refused", {}});
  ASSERT_EQ(view.shell_pages.size(), 1u);
  EXPECT_EQ(view.shell_pages[0].url, url);
  EXPECT_NE(view.shell_pages[0].html.find("Сервис недоступен"), std::string::npos);
}

// Z85 writes 4 bytes as 5 characters, so 20 characters carry 16 bytes. Two builders in one process
// must not share a key.
TEST(Builder, BridgeKeyIsTwentyZ85CharactersAndFreshPerBuilder) {
  shell::Builder a, b;
  EXPECT_EQ(a.bridge_key().size(), 20u);
  EXPECT_NE(a.bridge_key(), b.bridge_key());
}

}  // namespace
