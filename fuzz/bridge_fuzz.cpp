// Page-bridge requests through the real bridge, with the product's own policy, in windows `main`
// and `other`. Every command handler is replaced by a spy; the properties:
// - a request with a wrong bridge key, or whose origin is not its page's, gets no reply and runs nothing;
// - a handler runs only for a local page, in window `main`, for a command the resolved table grants
//   (application commands: a local page in any window) — so a remote page never gets past the policy;
// - a remote page's reply is a failure, "Command <key> not allowed by ACL" or a malformed-request
//   text, unless it asked for the channel-fetch command.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/context.h"
#include "fuzz/fuzz_check.h"
#include "shell/core/acl.h"
#include "shell/core/app.h"
#include "shell/core/bridge.h"
#include "shell/core/commands.h"
#include "tests/unit/fake_backend.h"
#include "veltarin/identity.h"

namespace {

using shell::testing::FakeBackend;
using shell::testing::FakeWindowState;

constexpr std::string_view kKey = "rX&9z!BwQ-0f.L^kT+3a";

// Pages the first byte chooses from; the last choice takes the page from the input.
constexpr std::string_view kPages[] = {
    "https://app.veltarin.ru/",         "https://app.veltarin.ru/a/b?x=1#y", "http://veltarin.localhost/index.html",
    "https://veltarin.localhost/",      "http://evil.localhost/",           "https://veltarin.localhost.evil.ru/",
    "veltarin://localhost/index.html",  "http://VELTARIN.localhost:8080/",
};

struct Harness {
  std::shared_ptr<shell::App> app;
  FakeBackend* backend = nullptr;
  std::vector<std::string> calls;  // "plugin:<group>|<command>" or the application command

  Harness() {
    auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
    FUZZ_CHECK(ctx.ok());
    auto fake = std::make_unique<FakeBackend>();
    backend = fake.get();
    app = std::make_shared<shell::App>(std::move(*ctx), std::move(fake), std::string(kKey));
    for (const char* label : {"main", "other"}) {
      shell::WindowConfig record = app->config().app.windows[0];
      record.label = label;
      auto builder = shell::WindowBuilder::FromConfig(*app, record);
      FUZZ_CHECK(builder.ok());
      FUZZ_CHECK(std::move(*builder).Build().ok());
    }
    // Every command the catalog names, allowed or denied, answered by a spy instead of its handler.
    auto* registry = &app->commands();
    std::map<std::string, shell::CommandTable> spies;
    for (const auto& [group_key, group] : app->policy().catalog) {
      std::string group_name = group_key.starts_with("core:") ? group_key.substr(5) : group_key;
      for (const auto& [id, permission] : group.permissions)
        for (const auto* list : {&permission.allow_commands, &permission.deny_commands})
          for (const auto& command : *list)
            spies[group_name][command] = [this, key = shell::acl::CommandKey(group_key, command)](
                                             const shell::Invocation&) -> shell::CommandResult {
              calls.push_back(key);
              return nlohmann::json("spy");
            };
    }
    for (auto& [group, table] : spies) registry->AddGroup(group, std::move(table));
    registry->SetAppHandler([this](const shell::Invocation& call) -> std::optional<shell::CommandResult> {
      calls.push_back(std::string(call.command));
      return shell::CommandResult(nlohmann::json("spy"));
    });
  }

  FakeWindowState& State(std::string_view label) {
    for (auto& w : backend->windows)
      if (w->record.label == label) return *w;
    std::abort();
  }
};

Harness& TheHarness() {
  static Harness* h = new Harness();  // lives for the whole run, like the application
  return *h;
}

// Independent of the bridge: the one origin the backend serves, http on its default port.
bool LocalPage(std::string_view page) {
  auto url = shell::ParseUrl(page);
  return url && url->scheme == "http" && url->host == "veltarin.localhost" && !url->port;
}

struct Reply {
  bool ok = false;
  nlohmann::json value;
};

// "reply\n<id>\n<origin>\n<1 or 0>\n<json>"
Reply ParseReply(const std::string& text) {
  std::string_view rest = text;
  std::string_view fields[4];
  for (auto& field : fields) {
    const auto cut = rest.find('\n');
    FUZZ_CHECK(cut != std::string_view::npos);
    field = rest.substr(0, cut);
    rest.remove_prefix(cut + 1);
  }
  FUZZ_CHECK(fields[0] == "reply" && (fields[3] == "1" || fields[3] == "0"));
  return {fields[3] == "1", nlohmann::json::parse(std::string(rest))};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The harness itself: a granted command from the local page reaches its spy, the same from
  // the hosted page is refused.
  Harness& h = TheHarness();
  const std::string body = R"({"cmd":"plugin:window|title","args":{}})";
  auto& state = h.State("main");
  state.delegate->OnBridgeMessage(std::string(kKey) + "\n1\nhttp://veltarin.localhost\n" + body,
                                  "http://veltarin.localhost/index.html", nullptr);
  FUZZ_CHECK(h.calls == std::vector<std::string>{"plugin:window|title"});
  FUZZ_CHECK(state.shim_texts.size() == 1 && ParseReply(state.shim_texts[0]).ok);
  h.calls.clear();
  state.shim_texts.clear();
  const std::string service(veltarin::identity::ServiceUrl());
  state.delegate->OnBridgeMessage(std::string(kKey) + "\n2\n" + shell::ParseUrl(service)->Origin() + "\n" + body,
                                  service, nullptr);
  FUZZ_CHECK(h.calls.empty() && state.shim_texts.size() == 1);
  FUZZ_CHECK(ParseReply(state.shim_texts[0]).value == "Command plugin:window|title not allowed by ACL");
  state.shim_texts.clear();
  return 0;
}

// Input: one control byte (page choice, window, whether the key and origin are right), then the rest
// of the request text "<id>\n<body>"; with a page, key or origin from the input, those come first,
// each ended by "\n".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Harness& h = TheHarness();
  const std::uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto take_line = [&rest]() {
    const auto cut = rest.find('\n');
    const std::string_view line = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    return std::string(line);
  };

  const std::size_t choice = control & 0x0F;
  const std::string page = choice < std::size(kPages) ? std::string(kPages[choice]) : take_line();
  const std::string label = (control & 0x10) ? "other" : "main";
  const bool right_key = (control & 0x20) == 0;
  const bool own_origin = (control & 0x40) == 0;
  const std::string key = right_key ? std::string(kKey) : take_line();
  std::string origin;
  if (own_origin) {
    if (auto url = shell::ParseUrl(page)) origin = url->Origin();
  } else {
    origin = take_line();
  }
  const std::string id = take_line();
  const std::string body_text(rest);
  const std::string message = key + "\n" + id + "\n" + origin + "\n" + body_text;

  FakeWindowState& state = h.State(label);
  const std::size_t texts_before = state.shim_texts.size();
  h.calls.clear();
  state.delegate->OnBridgeMessage(message, page, nullptr);
  const std::vector<std::string> replies(state.shim_texts.begin() + static_cast<std::ptrdiff_t>(texts_before),
                                         state.shim_texts.end());
  state.shim_texts.clear();

  const auto page_url = shell::ParseUrl(page);
  const bool origin_matches = page_url && !page_url->Origin().empty() && page_url->Origin() == origin;
  if (key != kKey || !origin_matches) {
    FUZZ_CHECK(replies.empty() && h.calls.empty());
    return 0;
  }
  FUZZ_CHECK(replies.size() <= 1);

  const bool local = LocalPage(page);
  const auto& policy = h.app->policy();
  for (const auto& call : h.calls) {
    FUZZ_CHECK(local);
    if (!shell::acl::IsAppCommand(call)) {
      FUZZ_CHECK(label == "main");
      FUZZ_CHECK(policy.allowed_commands.count(call) == 1 && policy.denied_commands.count(call) == 0);
    }
  }
  if (!local && !replies.empty()) {
    const Reply reply = ParseReply(replies[0]);
    const auto body = nlohmann::json::parse(body_text, nullptr, false);
    const bool channel = body.is_object() && body.contains("cmd") && body["cmd"] == shell::acl::kChannelFetchCommand;
    if (!channel) {
      FUZZ_CHECK(!reply.ok && reply.value.is_string());
      const std::string text = reply.value.get<std::string>();
      const bool refused = body.is_object() && body.contains("cmd") && body["cmd"].is_string() &&
                           text == "Command " + body["cmd"].get<std::string>() + " not allowed by ACL";
      FUZZ_CHECK(refused || text.starts_with("invalid bridge request"));
    }
  }
  return 0;
}
