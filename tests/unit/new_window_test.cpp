/*
 * Checks what happens when a page asks for a new window. The handler made by
 * app_lib::MakeNewWindowHandler answers deny and hands the address to the OpenerService it finds
 * in the App; an address that is refused or fails to open leaves an error record in the log. The
 * fixture puts a fake opener into an App over a fake backend and installs a recording logger,
 * which is process-wide and has to be removed after each test. Further tests cover an App without
 * the service and the plugin that registers it.
 */
#include <gtest/gtest.h>

#include "context/context.h"
#include "shell/core/fatal.h"
#include "shell/core/logging.h"
#include "shell/opener/opener.h"
#include "src/lib/app_lib.h"
#include "tests/unit/fake_backend.h"
#include "tests/unit/fake_opener.h"
#include "veltarin/identity.h"

namespace {

using shell::NewWindowResponse;
using shell::log::Level;

using shell::testing::FakeOpener;

// Throws instead of asserting, because gtest's ASSERT macros work only in functions returning
// void. GoogleTest reports the exception as a failure of the test that called it.
shell::Context NewContext() {
  auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
  if (!ctx) throw std::runtime_error(ctx.error().message);
  return std::move(ctx).value();
}

// Holds its own copies of the texts, so a test can read them after Log has returned. Log fills it
// by position, so the order of the members matters: two swapped strings would still compile.
struct Saved {
  Level level;
  std::string target, module_path, file, message;
  std::uint32_t line;
};

class TestLogger final : public shell::log::Logger {
 public:
  void Log(const shell::log::Record& r) override {
    records.push_back({r.level, std::string(r.target), std::string(r.module_path), std::string(r.file), r.message,
                       r.line});
  }
  std::vector<Saved> records;
};

// The App and the test share the opener, so a test can set its outcome before a request and read
// what was opened afterwards.
class NewWindowHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<shell::App>(NewContext(), std::make_unique<shell::testing::FakeBackend>(), "key");
    opener = std::make_shared<FakeOpener>();
    app->Manage<shell::opener::OpenerService>(opener);
    shell::log::SetLogger(&logger);
    // Error is the lowest maximum that still admits the records these tests look for.
    shell::log::SetMaxLevel(Level::Error);
  }
  // Logging is left with a plain pointer to a member of the fixture, so it must be cleared before
  // the fixture is destroyed.
  void TearDown() override {
    shell::log::SetLogger(nullptr);
    shell::log::SetMaxLevel(Level::Off);
  }
  // Makes a new handler for every call. The address must be one ParseUrl accepts, since
  // EXPECT_TRUE does not stop the function before the result is dereferenced.
  NewWindowResponse Request(const char* url, shell::NewWindowFeatures features = {}) {
    auto parsed = shell::ParseUrl(url);
    EXPECT_TRUE(parsed) << url;
    return app_lib::MakeNewWindowHandler(app->handle())(*parsed, features);
  }

  std::shared_ptr<shell::App> app;
  std::shared_ptr<FakeOpener> opener;
  TestLogger logger;
};

// Scheme and host are lower-cased, the default port 443 is dropped and an empty path becomes "/".
// The rest goes on as written: dot segments, percent escapes, an empty query and fragment, and
// characters a command shell would interpret.
TEST_F(NewWindowHandler, OpensTheSerialisedAddressWithTheDefaultHandlerAndDenies) {
  struct Case {
    const char* requested;
    const char* opened;
  };
  const Case cases[] = {
      {"HTTPS://Example.COM:443/a/../b?q=%20x&y=1#Frag", "https://example.com/a/../b?q=%20x&y=1#Frag"},
      {"https://example.com", "https://example.com/"},
      {"http://user:pw@[::1]:8080/p?#", "http://user:pw@[::1]:8080/p?#"},
      {"https://example.com/?q=%22quoted%22;rm%20-rf&x=$(id)`id`", "https://example.com/?q=%22quoted%22;rm%20-rf&x=$(id)`id`"},
      {"https://xn--80aswg.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C", "https://xn--80aswg.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C"},
      {"mailto:someone@example.com?subject=Hi%20there&body=a%0Ab", "mailto:someone@example.com?subject=Hi%20there&body=a%0Ab"},
      {"tel:+7-900-000-00-00", "tel:+7-900-000-00-00"},
  };
  for (const auto& c : cases) {
    // Cleared for each row so that the comparison sees just this request; `programs` is left to
    // grow and is checked once after the loop.
    opener->opened.clear();
    EXPECT_EQ(Request(c.requested), NewWindowResponse::deny) << c.requested;
    EXPECT_EQ(opener->opened, std::vector<std::string>{c.opened}) << c.requested;
  }
  for (const auto& program : opener->programs) EXPECT_FALSE(program);  // always the default handler
  EXPECT_TRUE(logger.records.empty());
}

// Size, position and toolbar wishes have no effect, and asking twice for the same address opens it
// twice.
TEST_F(NewWindowHandler, FeaturesChangeNothingAndEveryCallIsIndependent) {
  shell::NewWindowFeatures features;
  features.x = 10;
  features.y = 20;
  features.width = 300;
  features.height = 200;
  features.toolbar = features.resizable = true;
  EXPECT_EQ(Request("https://example.com/one", features), NewWindowResponse::deny);
  EXPECT_EQ(Request("https://example.com/one"), NewWindowResponse::deny);
  EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.com/one", "https://example.com/one"}));
}

// The page gets the same deny as on success, so the log is where a failed launch shows.
TEST_F(NewWindowHandler, OpenerFailureIsOfferedAsTheErrorRecord) {
  opener->outcome = shell::MakeError("No application is registered as handling this file");
  EXPECT_EQ(Request("https://example.com/a?b#c"), NewWindowResponse::deny);
  ASSERT_EQ(logger.records.size(), 1u);
  const Saved& r = logger.records[0];
  EXPECT_EQ(r.level, Level::Error);
  EXPECT_EQ(r.target, "app_lib");
  EXPECT_EQ(r.module_path, "app_lib");
  // Only the end of the path is compared, because the directory in front of it depends on the
  // build.
  EXPECT_TRUE(r.file.ends_with("new_window.cpp")) << r.file;
  EXPECT_GT(r.line, 0u);
  EXPECT_EQ(r.message,
            "не удалось открыть https://example.com/a?b#c во внешнем браузере: "
            "No application is registered as handling this file");
}

// With `defer` set the opener keeps the callback in `pending`. By the time it runs, the handler
// and the parsed address inside Request are gone, so the callback must own what its message needs.
TEST_F(NewWindowHandler, FailureReportedAfterTheAnswerIsStillRecorded) {
  opener->defer = true;
  EXPECT_EQ(Request("mailto:x@example.com"), NewWindowResponse::deny);
  EXPECT_TRUE(logger.records.empty());
  ASSERT_EQ(opener->pending.size(), 1u);
  opener->pending[0](shell::MakeError("launch failed"));
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0].message, "не удалось открыть mailto:x@example.com во внешнем браузере: launch failed");
}

// A refused scheme is recorded with the same opening words as a failed launch. `opened` is not
// cleared between rows, so the last check covers all the schemes.
TEST_F(NewWindowHandler, OtherSchemesAreNotOpenedAndTheRefusalIsRecorded) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "smb://host/share",
                          "veltarin-custom:run?x=1"}) {
    logger.records.clear();
    EXPECT_EQ(Request(url), NewWindowResponse::deny) << url;
    ASSERT_EQ(logger.records.size(), 1u) << url;
    EXPECT_TRUE(logger.records[0].message.starts_with(std::string("не удалось открыть ") + url +
                                                      " во внешнем браузере: addresses with the scheme `"))
        << logger.records[0].message;
  }
  EXPECT_TRUE(opener->opened.empty());
}

TEST_F(NewWindowHandler, RecordOnlyWhenTheMaximumLevelAdmitsErrors) {
  opener->outcome = shell::MakeError("failed");
  const std::pair<Level, std::size_t> cases[] = {
      {Level::Off, 0}, {Level::Error, 1}, {Level::Warn, 1}, {Level::Trace, 1}};
  for (auto [level, expected] : cases) {
    logger.records.clear();
    shell::log::SetMaxLevel(level);
    EXPECT_EQ(Request("https://example.com/"), NewWindowResponse::deny);
    EXPECT_EQ(logger.records.size(), expected) << static_cast<int>(level);
  }
}

// Once the fixture's reference is dropped, only the handler can be keeping the App alive. A
// handler stored for long therefore prolongs the App's life as well.
TEST_F(NewWindowHandler, KeepsItsOwnApplicationHandle) {
  auto handler = app_lib::MakeNewWindowHandler(app->handle());
  std::weak_ptr<shell::App> weak = app;
  app.reset();
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(handler(*shell::ParseUrl("https://example.com/"), {}), NewWindowResponse::deny);
  EXPECT_EQ(opener->opened.size(), 1u);
}

TEST_F(NewWindowHandler, MissingOpenerServiceIsFatal) {
  auto bare = std::make_shared<shell::App>(
      NewContext(),
      std::make_unique<shell::testing::FakeBackend>(), "key");
  // Making the handler succeeds without the service, which is looked up when a request comes in;
  // hence only the call is inside the try block.
  auto handler = app_lib::MakeNewWindowHandler(bare->handle());
  try {
    (void)handler(*shell::ParseUrl("https://example.com/"), {});
    FAIL() << "expected a fatal error";
  } catch (const shell::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("OpenerService"), std::string::npos) << e.what();
  }
}

TEST(NewWindowHandlerDeathTest, MissingOpenerEndsTheProcessWith101FromTheView) {
  // The view's delegate must not let the error cross the engine's callback.
  auto* backend = new shell::testing::FakeBackend;
  // The App takes ownership of the backend; the plain pointer stays for reaching the window and is
  // valid only while the App lives.
  auto app = std::make_shared<shell::App>(
      NewContext(),
      std::unique_ptr<shell::Backend>(backend), "key");
  ASSERT_TRUE(app_lib::Setup(*app));
  auto* delegate = backend->windows.at(0)->delegate;
  // The statement runs in a child process, so the exit leaves this one's App and window as they
  // were, still to be closed below.
  EXPECT_EXIT((void)delegate->OnNewWindowRequested(*shell::ParseUrl("https://example.com/"), {}),
              ::testing::ExitedWithCode(101), "OpenerService");
  // The window's handler holds the app: close it and free it as the loop's next turn would.
  delegate->OnClosed();
  backend->RunPostedTasks();
}

// Initialize is what puts the service into the App's state, where the handler looks for it.
TEST(OpenerPlugin, RegistersTheOpenerServiceUnderItsName) {
  auto app = std::make_shared<shell::App>(
      NewContext(),
      std::make_unique<shell::testing::FakeBackend>(), "key");
  shell::opener::OpenerPlugin plugin;
  EXPECT_EQ(plugin.Name(), "opener");
  ASSERT_TRUE(plugin.Initialize(*app));
  EXPECT_NE(app->TryState<shell::opener::OpenerService>(), nullptr);
}

}  // namespace
