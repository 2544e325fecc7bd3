#include "shell/core/bridge.h"

#include <gtest/gtest.h>

#include "context/context.h"
#include "shell/core/app.h"
#include "shell/core/events.h"
#include "tests/unit/fake_backend.h"
#include "veltarin/identity.h"

namespace shell {
namespace {

using testing::FakeBackend;
using testing::FakeWindowState;

constexpr std::string_view kKey = "rX&9z!BwQ-0f.L^kT+3a";  // 20 characters, like a real key
constexpr std::string_view kHosted = "https://app.example.com/some/path?q=1";
constexpr std::string_view kLocalPage = "http://veltarin.localhost/index.html";

struct Reply {
  std::uint64_t id;
  std::string origin;
  bool ok;
  nlohmann::json value;
};

// The engine's own answer object: records the answer and that it was let go.
class EngineReply final : public BridgeReply {
 public:
  EngineReply(std::vector<std::string>& sent, int& released) : sent_(sent), released_(released) {}
  ~EngineReply() override { ++released_; }
  void Send(std::string text) override {
    EXPECT_FALSE(answered_) << "answered twice";
    answered_ = true;
    sent_.push_back(std::move(text));
  }

 private:
  std::vector<std::string>& sent_;
  int& released_;
  bool answered_ = false;
};

// Builds an application with the real context, the built-in services and windows `main` and `other`.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = veltarin::BuildContext({"https://app.example.com/", nullptr, std::nullopt});
    ASSERT_TRUE(ctx) << ctx.error().message;
    auto backend = std::make_unique<FakeBackend>();
    backend_ = backend.get();
    app_ = std::make_shared<App>(std::move(*ctx), std::move(backend), std::string(kKey));
    for (const char* label : {"main", "other"}) {
      WindowConfig record = app_->config().app.windows[0];
      record.label = label;
      auto builder = WindowBuilder::FromConfig(*app_, record);
      ASSERT_TRUE(builder);
      ASSERT_TRUE(std::move(*builder).Build());
    }
  }

  FakeWindowState& State(std::string_view label) {
    for (auto& w : backend_->windows)
      if (w->record.label == label) return *w;
    throw std::runtime_error("no window");
  }

  static std::string Message(std::string_view body, std::uint64_t id = 7, std::string_view key = kKey,
                             std::string_view origin = {}) {
    return std::string(key) + "\n" + std::to_string(id) + "\n" + std::string(origin) + "\n" + std::string(body);
  }

  // Sends `body` from `page` in window `label` and returns the replies it caused, answered by
  // texts to the shim or, with `engine_reply_`, through the engine's answer object.
  std::vector<Reply> Send(std::string_view body, std::string_view page = kLocalPage, std::string_view label = "main",
                          std::optional<std::string> raw = std::nullopt) {
    auto& state = State(label);
    state.url = page;
    const std::size_t before = state.shim_texts.size();
    const std::string origin = ParseUrl(page)->Origin();
    std::vector<std::string> sent;
    int released = 0;
    app_->GetWindow(label)->OnBridgeMessage(raw ? *raw : Message(body, 7, kKey, origin), page,
                                            engine_reply_ ? std::make_unique<EngineReply>(sent, released) : nullptr);
    std::vector<Reply> out;
    if (engine_reply_) {
      EXPECT_EQ(released, 1) << "the answer object must be let go, answered or not";
      EXPECT_EQ(state.shim_texts.size(), before) << "answered twice: by a text to the shim too";
      // The answer settles the posting script's own promise, which knows the id and the origin.
      for (const auto& text : sent) {
        EXPECT_TRUE(text.starts_with("1\n") || text.starts_with("0\n")) << text;
        out.push_back(Reply{7, origin, text[0] == '1', nlohmann::json::parse(text.substr(2))});
      }
      return out;
    }
    // "reply\n" id "\n" origin "\n" flag "\n" json
    for (std::size_t i = before; i < state.shim_texts.size(); ++i) {
      std::vector<std::string> fields;
      std::string_view rest = state.shim_texts[i];
      for (int n = 0; n < 4 && rest.find('\n') != std::string_view::npos; ++n) {
        fields.emplace_back(rest.substr(0, rest.find('\n')));
        rest.remove_prefix(rest.find('\n') + 1);
      }
      EXPECT_EQ(fields.size(), 4u) << state.shim_texts[i];
      if (fields.size() != 4 || fields[0] != "reply") continue;
      EXPECT_TRUE(fields[3] == "1" || fields[3] == "0") << state.shim_texts[i];
      out.push_back(Reply{std::stoull(fields[1]), fields[2], fields[3] == "1", nlohmann::json::parse(std::string(rest))});
    }
    return out;
  }

  // The one reply to a call of `cmd` with `args`.
  Reply Call(const std::string& cmd, nlohmann::json args = nlohmann::json::object(), std::string_view page = kLocalPage,
             std::string_view label = "main") {
    auto replies = Send(nlohmann::json{{"cmd", cmd}, {"args", std::move(args)}}.dump(), page, label);
    EXPECT_EQ(replies.size(), 1u) << cmd;
    return replies.empty() ? Reply{0, "", false, "no reply"} : replies[0];
  }

  FakeBackend* backend_ = nullptr;
  std::shared_ptr<App> app_;
  bool engine_reply_ = false;
};

// The request path, answered by texts to the shim (WebView2) and by the engine's answer object (WebKitGTK).
class BridgeRequestTest : public BridgeTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    engine_reply_ = GetParam();
  }
};
INSTANTIATE_TEST_SUITE_P(Answers, BridgeRequestTest, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "EngineReply" : "ShimText"; });

TEST_P(BridgeRequestTest, OutcomesFollowTheRequestPath) {
  struct Case {
    const char* cmd;
    std::string_view page;
    const char* window;
    bool ok;
    nlohmann::json value;
  };
  const Case cases[] = {
      {"plugin:window|title", kHosted, "main", false, "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", kLocalPage, "main", true, "Вельтарин"},
      {"plugin:window|title", kLocalPage, "other", false, "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|set_title", kLocalPage, "main", false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:Window|title", kLocalPage, "main", false, "Command plugin:Window|title not allowed by ACL"},
      {"plugin:opener|open_url", kLocalPage, "main", false, "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:opener|open_url", kHosted, "main", false, "Command plugin:opener|open_url not allowed by ACL"},
      {"greet", kLocalPage, "main", false, "Command greet not found"},
      {"greet", kHosted, "main", false, "Command greet not allowed by ACL"},
      // Granted, but this shell has no menus and no tray.
      {"plugin:menu|new", kLocalPage, "main", false, "Command plugin:menu|new not found"},
      {"plugin:tray|set_title", kLocalPage, "main", false, "Command plugin:tray|set_title not found"},
      // The channel-fetch command runs even for the hosted page (there is no such channel).
      {"plugin:__channel|fetch", kHosted, "main", false, "argument `id` must be a channel number"},
      {"plugin:app|version", kLocalPage, "main", true, "0.1.4"},
      {"plugin:app|name", kLocalPage, "main", true, "Вельтарин"},
      {"plugin:app|identifier", kLocalPage, "main", true, "ru.veltarin.desktop"},
      {"plugin:app|toolkit_version", kLocalPage, "main", true, "0.1.4"},
      {"plugin:app|supports_multiple_windows", kLocalPage, "main", true, true},
  };
  for (const auto& c : cases) {
    const Reply r = Call(c.cmd, nlohmann::json::object(), c.page, c.window);
    EXPECT_EQ(r.id, 7u);
    EXPECT_EQ(r.origin, ParseUrl(c.page)->Origin());
    EXPECT_EQ(r.ok, c.ok) << c.cmd << " " << c.page << " " << r.value;
    EXPECT_EQ(r.value, c.value) << c.cmd << " " << c.page;
  }
}

TEST_P(BridgeRequestTest, DroppedRequestsGetNoReplyAndRunNothing) {
  const std::string body = R"({"cmd":"plugin:window|title","args":{}})";
  const std::string origin = ParseUrl(kLocalPage)->Origin();
  const std::string wrong_key(kKey.size(), 'x');
  const std::string cases[] = {
      Message(body, 7, wrong_key, origin),
      Message(body, 7, "", origin),
      Message(body, 7, std::string(kKey) + "x", origin),
      Message(body, 7, kKey, "https://app.example.com"),  // origin of another page than the view shows
      Message(body, 7, kKey, ""),
      std::string(kKey),                                    // no fields at all
      std::string(kKey) + "\nseven\n" + origin + "\n" + body,
      std::string(kKey) + "\n-1\n" + origin + "\n" + body,
      std::string(kKey) + "\n99999999999999999999\n" + origin + "\n" + body,
      std::string(kKey) + "\n7",
      "",
  };
  ::testing::internal::CaptureStderr();
  for (const auto& raw : cases) EXPECT_TRUE(Send("", kLocalPage, "main", raw).empty()) << raw;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bridge key does not match"), std::string::npos);
  EXPECT_EQ(err.find(kKey), std::string::npos);  // the diagnostic never shows a key
  EXPECT_EQ(err.find(wrong_key), std::string::npos);
  EXPECT_TRUE(State("main").shim_texts.empty());
}

TEST_P(BridgeRequestTest, MalformedBodiesGetAClearFailure) {
  std::string deep(100000, '[');
  const std::string cases[] = {
      "not json",
      "",
      "[1,2]",
      R"({"cmd": 5})",
      R"({"args": {}})",
      R"({"cmd": "plugin:window|title", "args": [1]})",
      "{\"cmd\": \"plugin:window|title\xff\"}",   // invalid UTF-8
      R"({"cmd": "plugin:window|title\ud800"})",  // a lone surrogate
      deep,
      R"({"cmd":"plugin:window|title"} trailing)",
  };
  for (const auto& body : cases) {
    auto replies = Send(body);
    ASSERT_EQ(replies.size(), 1u) << body.substr(0, 60);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_TRUE(replies[0].value.get<std::string>().starts_with("invalid bridge request")) << replies[0].value;
  }
  // Wrong argument types end with the command's own message; the bridge keeps serving.
  Reply r = Call("plugin:path|join", {{"paths", "not a list"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "argument `paths` must be an array of strings");
  r = Call("plugin:window|monitor_from_point", {{"x", "1"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Call("plugin:window|title").value, "Вельтарин");
}

// The limit counts the whole text as it arrives, key and origin included, in UTF-8 bytes.
TEST_P(BridgeRequestTest, RequestsOverTheLimitAreRefusedWithAnAnswer) {
  const std::string origin = ParseUrl(kLocalPage)->Origin();
  // A granted command whose arguments it ignores, padded with two-byte letters to `size` bytes.
  const auto request = [&](std::size_t size) {
    std::string text = Message(R"({"cmd":"plugin:app|version","args":{"pad":""}})", 7, kKey, origin);
    const std::size_t pad = size - text.size();
    std::string letters;
    for (std::size_t i = 0; i < pad / 2; ++i) letters += "я";
    if (pad % 2) letters += "x";
    text.insert(text.size() - 3, letters);
    EXPECT_EQ(text.size(), size);
    return text;
  };
  auto replies = Send("", kLocalPage, "main", request(kMaxRequestBytes));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok) << replies[0].value;
  EXPECT_EQ(replies[0].value, "0.1.4");

  ::testing::internal::CaptureStderr();
  replies = Send("", kLocalPage, "main", request(kMaxRequestBytes + 1));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("over the size limit"), std::string::npos);
  ASSERT_EQ(replies.size(), 1u) << "an oversized request must not leave the page waiting";
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[0].value, "request too large: the bridge takes at most " + std::to_string(kMaxRequestBytes) +
                                  " bytes");
  // The id and origin of the refused request still route the answer.
  EXPECT_EQ(replies[0].id, 7u);
  EXPECT_EQ(replies[0].origin, origin);
}

// Bounds read from the text before it is parsed: depth, and what the parsed form would cost.
TEST(RequestBounds, DepthAndCostAreCappedBeforeParsing) {
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  const auto repeated = [](std::string_view item, std::size_t count, std::string_view pad = "") {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text.append(item).append(i + 1 < count ? "," : "");
    return text.append("]").append(pad);
  };
  const std::string deep_refused = "invalid bridge request: nested deeper than 64 levels";
  const std::string costly_refused = "invalid bridge request: too many values for its size";
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"a plain request", R"({"cmd":"plugin:app|version","args":{}})", std::nullopt},
      {"64 levels", nested(64, '[', ']'), std::nullopt},
      {"65 levels", nested(65, '[', ']'), deep_refused},
      {"65 levels of objects", std::string(65, '{'), deep_refused},
      {"unclosed brackets, 16 MiB", std::string(16u << 20, '['), deep_refused},
      {"deep, then over the cost", std::string(65, '[') + repeated("[]", 100000), deep_refused},
      {"closed levels do not add up", repeated(nested(60, '[', ']'), 3), std::nullopt},
      {"brackets in strings are text", "[\"" + std::string(1000, '[') + "\"]", std::nullopt},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(100, '[') + "\"]", std::nullopt},
      {"an escaped backslash closes it", "[\"\\\\\"" + std::string(100, '['), deep_refused},
      // Bulk bytes as numbers cost 8 to 16 times their text: taken.
      {"a megabyte of byte numbers", repeated("255", 250000), std::nullopt},
      {"a megabyte of single digits", repeated("0", 500000), std::nullopt},
      // Empty containers and strings own a heap block each: far more than 8 times their text.
      {"empty arrays", repeated("[]", 200000), costly_refused},
      {"empty objects", repeated("{}", 200000), costly_refused},
      {"empty strings", repeated("\"\"", 200000), costly_refused},
      {"short members", "{" + repeated("\"a\":0", 200000).substr(1), costly_refused},
      // The budget follows the whole text: a few costly values in a long request are taken.
      {"empty arrays in a long request", repeated("[]", 10000, std::string(1u << 20, ' ')), std::nullopt},
      {"the same arrays alone", repeated("[]", 10000), costly_refused},
      {"one long string", "[\"" + std::string(8u << 20, 'x') + "\"]", std::nullopt},
      // A bound on the parse's time: at most 2^20 values (object keys count as strings).
      {"2^20 values", repeated("1", (1u << 20) - 1), std::nullopt},
      {"one more", repeated("1", 1u << 20), "invalid bridge request: more than 1048576 values"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckRequestBounds(c.body), c.refusal) << c.name;
}

TEST_P(BridgeRequestTest, RequestsPastTheBoundsAreRefusedWithAnAnswer) {
  for (const std::string& body : {std::string((16u << 20) - 1024, '['), std::string(1000, '{')}) {
    const auto replies = Send(body);
    ASSERT_EQ(replies.size(), 1u) << "a refused request must not leave the page waiting";
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].value, "invalid bridge request: nested deeper than 64 levels");
  }
  EXPECT_EQ(Call("plugin:app|version").value, "0.1.4");
}

TEST_P(BridgeRequestTest, ChannelsAreFetchedOnce) {
  const auto id = app_->bridge().OpenChannel({{"data", 1}});
  Reply r = Call("plugin:__channel|fetch", {{"id", id}}, kHosted);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, (nlohmann::json{{"data", 1}}));
  r = Call("plugin:__channel|fetch", {{"id", id}}, kHosted);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "channel " + std::to_string(id) + " not found");
}

TEST_F(BridgeTest, ScriptsCarryKeyLabelsAndPattern) {
  const ViewOptions& options = State("main").options;
  EXPECT_EQ(options.bridge_world, kBridgeWorld);
  ASSERT_EQ(options.bridge_scripts.size(), 1u);
  EXPECT_NE(options.bridge_scripts[0].find(std::string("\"") + std::string(kKey) + "\""), std::string::npos);
  // Posting is the engine's business: the script takes the backend's way, never another's.
  EXPECT_NE(options.bridge_scripts[0].find("const post = fakePost(veltarinBridge);"), std::string::npos);
  EXPECT_NE(options.bridge_scripts[0].find("const listen = fakeListen;"), std::string::npos);
  EXPECT_EQ(options.bridge_scripts[0].find("webkit"), std::string::npos);
  EXPECT_EQ(options.bridge_scripts[0].find('@'), std::string::npos);
  ASSERT_EQ(options.page_scripts.size(), 2u);
  for (const auto& page_script : options.page_scripts) {
    EXPECT_EQ(page_script.find(kKey), std::string::npos);  // page code never sees the key
    EXPECT_EQ(page_script.find('@'), std::string::npos);   // every placeholder filled
  }
  EXPECT_NE(options.page_scripts[0].find(R"(pattern: { pattern: "brownfield" })"), std::string::npos);
  EXPECT_NE(options.page_scripts[0].find(R"(currentWindow: { label: "main" })"), std::string::npos);
  EXPECT_EQ(State("other").options.page_scripts[0].find(R"(label: "main")"), std::string::npos);
}

}  // namespace
}  // namespace shell
