/*
 * Checks how permission requests of web pages are decided, worded, stored and asked. The first
 * tests use pure functions over a map from origin and kind to an answer. The next ones put
 * PermissionMemory on a real file and look at what it loads, saves and prints when the file is
 * missing or damaged. The last ones drive a window's delegate on a fake backend, where a question
 * appears in a bar and a button press answers it. The window fixture builds on the file fixture:
 * its folder becomes the data home, so a test must call Build() before it touches the backend.
 */
#include "shell/core/permissions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

#include "context/context.h"
#include "shell/core/app.h"
#include "tests/unit/fake_backend.h"

namespace shell {
namespace {

using Action = PermissionVerdict::Action;
using K = PermissionKind;

constexpr char kSite[] = "https://app.example";

// Camera is allowed and microphone denied on the same site, so one request for both meets mixed
// answers. Geolocation has no answer there, which gives the tests a kind that must still be asked.
PermissionAnswers Remembered() {
  return {{{kSite, K::notifications}, PermissionAnswer::allow},
          {{kSite, K::camera}, PermissionAnswer::allow},
          {{kSite, K::microphone}, PermissionAnswer::deny},
          {{"http://127.0.0.1:8080", K::geolocation}, PermissionAnswer::allow}};
}

TEST(Permissions, DecisionFollowsOriginFrameKindAndMemory) {
  // The kinds of one request are decided together, and top is false when the request comes from a
  // frame inside the page.
  struct Case {
    const char* page;
    bool top;
    std::vector<K> kinds;
    Action expected;
  };
  const Case cases[] = {
      {"https://app.example/inbox?x#y", true, {K::notifications}, Action::allow},
      {"https://app.example/", true, {K::geolocation}, Action::ask},
      {"https://app.example/", true, {K::clipboard_read}, Action::ask},
      {"https://app.example/", false, {K::notifications}, Action::deny},         // a frame
      {"https://app.example/", true, {}, Action::deny},                           // a kind we do not know
      {"http://app.example/", true, {K::notifications}, Action::deny},            // insecure, whatever https said
      {"http://app.example/", true, {K::geolocation}, Action::deny},
      {"https://app.example:8443/", true, {K::notifications}, Action::ask},      // another origin
      {"https://other.example/", true, {K::notifications}, Action::ask},
      {"https://app.example/", true, {K::camera, K::microphone}, Action::deny},  // one part refused
      {"https://app.example/", true, {K::camera}, Action::allow},
      {"https://app.example/", true, {K::notifications, K::geolocation}, Action::ask},
      // This machine's loopback is as trustworthy as https; a name that only starts alike is not.
      {"http://127.0.0.1:8080/", true, {K::geolocation}, Action::allow},
      {"http://localhost/", true, {K::notifications}, Action::ask},
      {"http://dev.localhost:3000/", true, {K::notifications}, Action::ask},
      {"http://[::1]/", true, {K::notifications}, Action::ask},
      {"http://127.0.0.1.example/", true, {K::notifications}, Action::deny},
      {"http://localhost.example/", true, {K::notifications}, Action::deny},
      {"veltarin://localhost/", true, {K::notifications}, Action::deny},
      {"about:blank", true, {K::notifications}, Action::deny},
      {"data:text/html,x", true, {K::notifications}, Action::deny},
      {"", true, {K::notifications}, Action::deny},
  };
  const PermissionAnswers answers = Remembered();
  for (const Case& c : cases)
    EXPECT_EQ(DecidePermission(answers, {c.page, c.top, c.kinds}), c.expected) << c.page << " top=" << c.top;
}

// The query takes a bare origin and the kind's name as text, where a decision takes a page
// address. Allow, deny and no answer become granted, denied and prompt. What a request could not
// even ask for is denied, so a page is not told to expect a question that will never come.
TEST(Permissions, QueryTellsWhatARequestWouldGet) {
  struct Case {
    const char* origin;
    const char* name;
    PermissionState expected;
  };
  // The origin must match its serialized form exactly: with a trailing slash it is denied,
  // although the same site without the slash has an allow on record.
  const Case cases[] = {
      {kSite, "notifications", PermissionState::granted},
      {kSite, "microphone", PermissionState::denied},
      {kSite, "geolocation", PermissionState::prompt},
      {kSite, "clipboard-read", PermissionState::prompt},
      {kSite, "midi", PermissionState::denied},             // never granted, so never promised
      {kSite, "", PermissionState::denied},
      {"http://app.example", "notifications", PermissionState::denied},
      {"https://app.example/", "notifications", PermissionState::denied},  // not an origin
      {"null", "notifications", PermissionState::denied},                  // an opaque origin
      {"http://127.0.0.1:8080", "geolocation", PermissionState::granted},
  };
  const PermissionAnswers answers = Remembered();
  for (const Case& c : cases) EXPECT_EQ(QueryPermission(answers, c.origin, c.name), c.expected) << c.origin << " " << c.name;
}

TEST(Permissions, QuestionNamesHostAndKinds) {
  // The question shows the host without its port, so 8443 is missing from the text.
  EXPECT_EQ(PermissionQuestion({"https://app.example:8443/x", true, {K::notifications}}, Language::ru),
            "app.example запрашивает: уведомления");
  EXPECT_EQ(PermissionQuestion({"https://app.example/", true, {K::camera, K::microphone}}, Language::ru),
            "app.example запрашивает: камеру и микрофон");
  // Three kinds are joined with a comma and then a final "and"; two kinds take the conjunction
  // alone.
  EXPECT_EQ(PermissionQuestion({"https://app.example/", true, {K::geolocation, K::camera, K::microphone}}, Language::en),
            "app.example asks for: your location, the camera and the microphone");
}

TEST(Permissions, FileRoundTrips) {
  const PermissionAnswers answers = Remembered();
  auto parsed = ParsePermissionFile(SerializePermissionFile(answers));
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, answers);
  // An empty map must also serialize to a valid file, because damaged files are replaced by one.
  auto empty = ParsePermissionFile(SerializePermissionFile({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Permissions, DamagedFilesAreRefusedWhole) {
  // A file must be an object with the number 1 as version and an object of answers, keyed by
  // origin and then by kind, with allow or deny as text. Origins must be in canonical form:
  // capitals, a default port such as 443 or a trailing slash refuse the file. The last case is
  // valid up to one stray byte at its end. Nothing is salvaged from a file that breaks a rule.
  const char* damaged[] = {
      "",
      "{",
      "[]",
      R"({"answers": {}})",
      R"({"version": 2, "answers": {}})",
      R"({"version": "1", "answers": {}})",
      R"({"version": 1})",
      R"({"version": 1, "answers": []})",
      R"({"version": 1, "answers": {"https://a.example": "allow"}})",
      R"({"version": 1, "answers": {"https://a.example": {"notifications": true}}})",
      R"({"version": 1, "answers": {"https://a.example": {"notifications": "maybe"}}})",
      R"({"version": 1, "answers": {"https://a.example": {"push": "allow"}}})",
      R"({"version": 1, "answers": {"https://a.example/": {"notifications": "allow"}}})",
      R"({"version": 1, "answers": {"HTTPS://A.example": {"notifications": "allow"}}})",
      R"({"version": 1, "answers": {"https://a.example:443": {"notifications": "allow"}}})",
      R"({"version": 1, "answers": {"not an origin": {"notifications": "allow"}}})",
      "{\"version\": 1, \"answers\": {\"https://a.example\": {\"notifications\": \"allow\"}}}\xff",
  };
  for (const char* text : damaged) EXPECT_FALSE(ParsePermissionFile(text)) << text;
}

// A profile folder of its own for each test.
class PermissionMemoryTest : public ::testing::Test {
 protected:
  // The test name and process ID keep parallel runs apart. Process IDs are reused, so a folder
  // left by an earlier run is removed first.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("permissions-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "permissions.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller goes on.
  void Write(std::string_view text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The stderr lines of constructing a memory on the file.
  std::string LoadCapturingStderr(std::unique_ptr<PermissionMemory>& memory) {
    ::testing::internal::CaptureStderr();
    // Loading, and replacing a bad file, happen in the constructor, so the capture has to surround
    // the construction itself.
    memory = std::make_unique<PermissionMemory>(file_);
    return ::testing::internal::GetCapturedStderr();
  }

  std::filesystem::path dir_;
  // SetUp sets the path but creates no file. Window tests later point it at the file in the
  // profile, so that Read() works there too.
  std::string file_;
};

TEST_F(PermissionMemoryTest, AnswersSurviveARestart) {
  // The two requests name different pages of one site; answers are kept by origin, so the paths
  // play no part in later lookups.
  const PermissionRequest notify{"https://app.example/inbox", true, {K::notifications}};
  const PermissionRequest media{"https://app.example/call", true, {K::camera, K::microphone}};
  {
    PermissionMemory memory(file_);
    // When the action is ask, the verdict also carries the question and both button labels in the
    // language passed in.
    const PermissionVerdict verdict = memory.Decide(notify, Language::ru);
    EXPECT_EQ(verdict.action, Action::ask);
    EXPECT_EQ(verdict.question, "app.example запрашивает: уведомления");
    EXPECT_EQ(verdict.allow_label, "Разрешить");
    EXPECT_EQ(verdict.deny_label, "Запретить");
    memory.Remember(notify, PermissionAnswer::allow);
    // An answer to a joint request is stored for each of its kinds, which is why the microphone
    // alone is refused after the reload.
    memory.Remember(media, PermissionAnswer::deny);
  }
  // A second memory on the same path stands for the next start: what it knows can come only from
  // the file.
  PermissionMemory again(file_);
  EXPECT_EQ(again.Decide(notify, Language::en).action, Action::allow);
  EXPECT_EQ(again.Decide({"https://app.example/", true, {K::microphone}}, Language::en).action, Action::deny);
  // This list covers notification answers alone; the refused camera and microphone must not turn
  // up among the denied origins.
  const NotificationOrigins origins = again.Notifications();
  EXPECT_EQ(origins.allowed, std::vector<std::string>{"https://app.example"});
  EXPECT_TRUE(origins.denied.empty());
  // A finished save must leave no .new file beside the real one.
  EXPECT_FALSE(std::filesystem::exists(file_ + ".new"));
}

TEST_F(PermissionMemoryTest, RequestsThatCannotBeAskedAreNotRemembered) {
  PermissionMemory memory(file_);
  // An insecure page, a frame and an empty list of kinds are refused without a question, so no
  // user can have answered them. Storing the allow would turn a fixed refusal into a grant.
  memory.Remember({"http://app.example/", true, {K::notifications}}, PermissionAnswer::allow);
  memory.Remember({"https://app.example/", false, {K::notifications}}, PermissionAnswer::allow);
  memory.Remember({"https://app.example/", true, {}}, PermissionAnswer::allow);
  EXPECT_TRUE(memory.answers().empty());
  // With nothing to store, no file is written either.
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(PermissionMemoryTest, MissingFileIsEmptyAndQuiet) {
  std::unique_ptr<PermissionMemory> memory;
  // A missing file is the normal first start, so it prints nothing, and loading alone does not
  // create one.
  EXPECT_EQ(LoadCapturingStderr(memory), "");
  EXPECT_TRUE(memory->answers().empty());
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(PermissionMemoryTest, DamagedFileIsEmptiedAndReplacedWithOneLine) {
  // The text stops in the middle of a value, as after an interrupted write.
  Write(R"({"version": 1, "answers": {"https://app.example": {"notifications": "al)");
  std::unique_ptr<PermissionMemory> memory;
  const std::string err = LoadCapturingStderr(memory);
  // Counting line ends checks that the damage is reported in exactly one line, and that line must
  // name the path.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(file_), std::string::npos) << err;
  EXPECT_TRUE(memory->answers().empty());
  // The valid empty file is already on disk after construction; it does not wait for the next
  // answer.
  auto now = ParsePermissionFile(Read());
  ASSERT_TRUE(now) << Read();
  EXPECT_TRUE(now->empty());
  // Written answers go on from the new, valid file.
  memory->Remember({"https://app.example/", true, {K::notifications}}, PermissionAnswer::deny);
  // Another memory is built from the path, so the refusal has to come from disk and not from the
  // first object.
  EXPECT_EQ(PermissionMemory(file_).Decide({"https://app.example/", true, {K::notifications}}, Language::en).action,
            Action::deny);
}

TEST_F(PermissionMemoryTest, UnreadableFileIsReplacedWithOneLine) {
  // A folder where the file should be cannot be read as one, whoever runs the test (root too).
  std::filesystem::create_directory(file_);
  std::unique_ptr<PermissionMemory> memory;
  const std::string err = LoadCapturingStderr(memory);
  EXPECT_TRUE(memory->answers().empty());
  // Reading failed, then replacing it did too: both are said in the one line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("could not replace"), std::string::npos) << err;
  // The memory stays usable without its file: a request is asked as on a first start, not refused.
  EXPECT_EQ(memory->Decide({"https://app.example/", true, {K::notifications}}, Language::en).action, Action::ask);
}

TEST_F(PermissionMemoryTest, AnythingButARegularFileIsSetAsideWithoutWaitingOrFollowing) {
  // Valid answers behind a link: a link is refused all the same, and what it points to stays as it was.
  const std::filesystem::path elsewhere = dir_ / "elsewhere.json";
  const std::string kept = R"({"version": 1, "answers": {"https://app.example": {"notifications": "allow"}}})";
  std::ofstream(elsewhere) << kept;
  // Each case plants something other than a regular file at the path and gives the words the
  // message must contain for it.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    const char* said;
  } cases[] = {
      {"a named pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "named pipe"},
      {"a link to answers", [&](const auto& p) { std::filesystem::create_symlink(elsewhere, p); }, "symbolic link"},
      {"a dangling link", [&](const auto& p) { std::filesystem::create_symlink(dir_ / "nowhere.json", p); },
       "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the regular file that the previous round left as a replacement. In the first round
    // there is nothing to remove, and that is not an error.
    std::filesystem::remove(file_);
    c.plant(file_);
    std::unique_ptr<PermissionMemory> memory;
    const std::string err = LoadCapturingStderr(memory);  // a pipe would hold this for ever
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_TRUE(memory->answers().empty());
    // symlink_status does not follow links. Plain status would also accept a link that was left in
    // place and led to a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file_)));
    auto now = ParsePermissionFile(Read());
    ASSERT_TRUE(now) << Read();
    EXPECT_TRUE(now->empty());
  }
  // Writing through the dangling link would have created its target, so the target's absence shows
  // that the link itself was replaced.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere.json"));
  std::ifstream in(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
}

TEST_F(PermissionMemoryTest, WithoutAFileAnswersLastTheRun) {
  // Without a path the answers live in the object alone and end with it; the folder must stay
  // empty.
  PermissionMemory memory(std::nullopt);
  const PermissionRequest request{"https://app.example/", true, {K::geolocation}};
  memory.Remember(request, PermissionAnswer::allow);
  EXPECT_EQ(memory.Decide(request, Language::en).action, Action::allow);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// A window of the application asks in the user's language and keeps answers in its profile.
class WindowPermissionsTest : public PermissionMemoryTest {
 protected:
  // The base SetUp runs first because dir_ becomes the data home here. LANGUAGE, LC_ALL and
  // LC_MESSAGES take precedence over LANG in the usual locale rules, so they are cleared to let
  // the Russian LANG decide. The old values are kept as optionals, which tells an unset variable
  // from an empty one.
  void SetUp() override {
    PermissionMemoryTest::SetUp();
    for (const char* name : {"XDG_DATA_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    ::setenv("LANG", "ru_RU.UTF-8", 1);
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // folder and the language. A variable that was unset before is unset again.
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    PermissionMemoryTest::TearDown();
  }

  // Builds the one window of an application whose record is changed by `edit`; returns its delegate.
  ViewDelegate& Build(const std::function<void(WindowConfig&)>& edit = {}) {
    auto ctx = veltarin::BuildContext({"https://app.example/", nullptr, std::nullopt});
    EXPECT_TRUE(ctx);
    auto backend = std::make_unique<testing::FakeBackend>();
    // The pointer is taken before ownership moves into the application, so backend_ is borrowed
    // and must not be used once app_ is gone.
    backend_ = backend.get();
    app_ = std::make_shared<App>(std::move(*ctx), std::move(backend), "key");
    // This is a copy, so edit changes the window about to be built and not the application's own
    // configuration.
    WindowConfig record = app_->config().app.windows[0];
    if (edit) edit(record);
    auto builder = WindowBuilder::FromConfig(*app_, record);
    EXPECT_TRUE(builder);
    EXPECT_TRUE(std::move(*builder).Build());
    return *backend_->windows.at(0)->delegate;
  }

  // Names and former values of the changed variables; no value means the variable was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  testing::FakeBackend* backend_ = nullptr;
  std::shared_ptr<App> app_;
};

TEST_F(WindowPermissionsTest, AsksInTheUsersLanguageAndRemembersInTheProfile) {
  ViewDelegate& window = Build();
  testing::FakeWindowState& shown = *backend_->windows.at(0);
  std::filesystem::create_directories(dir_ / "ru.veltarin.desktop");  // the engine's backend makes it
  const PermissionRequest request{"https://app.example/inbox", true, {K::notifications}};
  std::vector<bool> answers;
  const auto answer = [&](bool allowed) { answers.push_back(allowed); };
  window.OnPermissionRequested(request, answer);
  // The callback stays pending while the bar is shown; it runs when a button is pressed.
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(shown.BarText(BarSlot::permission), "app.example запрашивает: уведомления");
  EXPECT_EQ(shown.bars.at(BarSlot::permission).buttons, (std::vector<std::string>{"Разрешить", "Запретить"}));
  // Buttons are pressed by index in the order of their labels: 0 allows and 1 refuses.
  shown.Press(BarSlot::permission, 0);
  EXPECT_EQ(answers, std::vector<bool>{true});

  window.OnPermissionRequested(request, answer);
  // The second answer arrives during the call itself, without a press, and no bar is shown.
  EXPECT_EQ(answers, (std::vector<bool>{true, true})) << "remembered: nobody is asked";
  EXPECT_TRUE(shown.bars.empty());
  EXPECT_EQ(window.OnPermissionQueried("https://app.example", "notifications"), PermissionState::granted);
  EXPECT_EQ(window.RememberedNotifications().allowed, std::vector<std::string>{"https://app.example"});
  // From here Read() looks at the file in the profile folder of the application.
  file_ = (dir_ / "ru.veltarin.desktop" / "permissions.json").string();
  auto saved = ParsePermissionFile(Read());
  ASSERT_TRUE(saved) << Read();
  EXPECT_EQ(saved->at({"https://app.example", K::notifications}), PermissionAnswer::allow);
}

TEST_F(WindowPermissionsTest, QuestionsComeOneAtATimeAndGoWithTheirPage) {
  ViewDelegate& window = Build([](WindowConfig& r) { r.incognito = true; });
  testing::FakeWindowState& shown = *backend_->windows.at(0);
  std::vector<std::string> answers;
  // Makes a callback that records its name with + for allowed or - for refused, so the list shows
  // who was answered and in what order. The name is copied because the callback outlives this
  // call.
  const auto answer = [&](std::string name) { return [&answers, name](bool allowed) { answers.push_back(name + (allowed ? "+" : "-")); }; };
  const PermissionRequest camera{"https://app.example/", true, {K::camera}};
  const PermissionRequest place{"https://app.example/", true, {K::geolocation}};
  // Three requests wait at once and only the first is shown. Refusing it also settles the third,
  // which asks the same thing, ahead of the second; the second is then the one left to ask.
  window.OnPermissionRequested(camera, answer("camera"));
  window.OnPermissionRequested(place, answer("place"));
  window.OnPermissionRequested(camera, answer("camera again"));
  EXPECT_EQ(shown.BarText(BarSlot::permission), "app.example запрашивает: камеру");
  shown.Press(BarSlot::permission, 1);
  // The refusal settles the same question behind it; the next one is asked.
  EXPECT_EQ(answers, (std::vector<std::string>{"camera-", "camera again-"}));
  EXPECT_EQ(shown.BarText(BarSlot::permission), "app.example запрашивает: ваше местоположение");

  // A new document drops what its predecessor asked, unanswered: the engine refuses it.
  window.OnDocumentReplaced();
  EXPECT_TRUE(shown.bars.empty());
  // Still two answers: the callback for the place was dropped with its page and never run.
  EXPECT_EQ(answers.size(), 2u);
  // Asking again proves that the dropped question was not stored as a refusal.
  window.OnPermissionRequested(place, answer("place on the new page"));
  EXPECT_EQ(shown.BarText(BarSlot::permission), "app.example запрашивает: ваше местоположение") << "nothing was remembered";
}

TEST(Permissions, ListShowsEachAnswerByOriginThenKindInTheLanguage) {
  const auto listed = PermissionList(Remembered(), Language::ru);
  const std::vector<PermissionListEntry> expected{
      {"http://127.0.0.1:8080", K::geolocation, "Местоположение", "разрешено"},
      {kSite, K::notifications, "Уведомления", "разрешено"},
      {kSite, K::microphone, "Микрофон", "запрещено"},
      {kSite, K::camera, "Камера", "разрешено"},
  };
  EXPECT_EQ(listed, expected);
  // Index 2 is the microphone of the site, the one refused entry.
  EXPECT_EQ(PermissionList(Remembered(), Language::en)[2].answer_text, "refused");
  EXPECT_TRUE(PermissionList({}, Language::en).empty());
}

TEST_F(WindowPermissionsTest, AResetAsksAgainAndANotificationResetRenewsThePageProcess) {
  ViewDelegate& window = Build();
  testing::FakeWindowState& shown = *backend_->windows.at(0);
  std::filesystem::create_directories(dir_ / "ru.veltarin.desktop");
  const PermissionRequest notify{"https://app.example/", true, {K::notifications}};
  const PermissionRequest locate{"https://app.example/", true, {K::geolocation}};
  // Asked and answered by the user, as a person would.
  const auto answer = [&](const PermissionRequest& request, bool allowed) {
    // The engine's callback does nothing here; the press on the bar is what stores the answer.
    window.OnPermissionRequested(request, [](bool) {});
    shown.Press(BarSlot::permission, allowed ? 0 : 1);
  };
  // Whether a request now asks the user (its question is then dropped with its page).
  const auto asks = [&](const PermissionRequest& request) {
    // A bar after the request means the user is being asked. Replacing the document then removes
    // the question without storing an answer, so one check does not influence the next.
    window.OnPermissionRequested(request, [](bool) {});
    const bool asked = shown.bars.count(BarSlot::permission) > 0;
    window.OnDocumentReplaced();
    return asked;
  };
  answer(notify, false);
  answer(locate, true);
  ASSERT_EQ(window.RememberedPermissions().size(), 2u);
  // The stored allow answers the request directly, so no bar appears.
  EXPECT_FALSE(asks(locate));

  // Another kind: the engine asks the shell each time, so forgetting is enough.
  window.OnPermissionReset("https://app.example", K::geolocation);
  EXPECT_TRUE(asks(locate));
  EXPECT_EQ(shown.terminations, 0);

  // Notifications: the page process holds the answers it started with.
  window.OnPermissionReset("https://app.example", K::notifications);
  EXPECT_TRUE(asks(notify));
  // The state is prompt and no longer denied: a reset removes the answer and does not replace it
  // by its opposite.
  EXPECT_EQ(window.OnPermissionQueried("https://app.example", "notifications"), PermissionState::prompt);
  EXPECT_TRUE(window.RememberedNotifications().denied.empty());
  EXPECT_EQ(shown.terminations, 1);
  file_ = (dir_ / "ru.veltarin.desktop" / "permissions.json").string();
  auto saved = ParsePermissionFile(Read());
  ASSERT_TRUE(saved) << Read();
  // Both resets must reach the disk, or the old answers would be back at the next start.
  EXPECT_TRUE(saved->empty());

  // Resetting what is not remembered changes nothing and renews nothing.
  window.OnPermissionReset("https://app.example", K::notifications);
  // No answer is stored for this site, so the count of ended page processes stays at 1.
  window.OnPermissionReset("https://other.example", K::camera);
  EXPECT_EQ(shown.terminations, 1);
}

TEST_F(WindowPermissionsTest, IncognitoKeepsAnswersOutOfTheProfile) {
  ViewDelegate& window = Build([](WindowConfig& r) { r.incognito = true; });
  const PermissionRequest request{"https://app.example/", true, {K::geolocation}};
  std::vector<bool> answers;
  window.OnPermissionRequested(request, [&](bool allowed) { answers.push_back(allowed); });
  backend_->windows.at(0)->Press(BarSlot::permission, 1);
  window.OnPermissionRequested(request, [&](bool allowed) { answers.push_back(allowed); });
  // One press gives two refusals: the first answer is kept for the run and settles the second
  // request without a question.
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ru.veltarin.desktop" / "permissions.json"));
}

}  // namespace
}  // namespace shell
