// The page bridge's cost: the access check per request, and the bridge round trip page -> host ->
// page beside two bare engine message round trips, a plain message handler answered by a plain
// script and one answered through the engine's own message reply, measured in the same page and
// run, in alternating blocks.
//
// Round trips are timed on the host, between consecutive requests of one kind: each interval holds
// one reply travelling to the page and the page's next request travelling back, plus, for the
// bridge, the whole request path (decode, key, page class, policy, command, reply script).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "context/context.h"
#include "shell/core/acl.h"
#include "shell/core/app.h"
#include "shell/core/bridge.h"
#include "shell/core/view_options.h"
#include "shell/gtk/backend_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page sends 10 x 1000 = 10,000 requests of each kind, but the first arrival in a block only
// starts the clock, so a complete run gives 10 x 999 = 9,990 intervals per kind.
constexpr int kBlocks = 10;
constexpr int kPerBlock = 1000;

struct Percentiles {
  double median_us, p99_us;
};

// Takes the samples by value, so sorting leaves the caller's vector in arrival order. The input
// must not be empty, which RoundTrip checks first. With 9,990 samples the median is element 4995
// and the 99th percentile element 9890; dividing by 1000 turns nanoseconds into microseconds.
Percentiles Measure(std::vector<double> ns) {
  std::sort(ns.begin(), ns.end());
  return {ns[ns.size() / 2] / 1000, ns[ns.size() * 99 / 100] / 1000};
}

// Times ClassifyPage and Decide together. Each address is parsed before the clock starts, so URL
// parsing stays out of the figure, while building the Request in every round is part of it.
void AccessCheck(const shell::acl::Policy& policy) {
  auto origins = shell::acl::MakeLocalOrigins({"veltarin://localhost"});
  struct Case {
    const char* name;
    const char* command;
    const char* page;
  };
  const Case cases[] = {
      {"granted, local page", "plugin:window|title", "veltarin://localhost/index.html"},
      {"refused, hosted page", "plugin:window|title", "https://app.veltarin.ru/some/path"},
      {"unknown key, hosted page", "plugin:opener|open_url", "https://app.veltarin.ru/"},
  };
  std::printf("access check per request (page class + policy lookup + exceptions):\n");
  for (const auto& c : cases) {
    const auto url = shell::ParseUrl(c.page);
    constexpr int kRounds = 2'000'000;
    int allowed = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      const shell::acl::Request r{c.command, shell::acl::ClassifyPage(*url, *origins), &*url, "main", "main"};
      // Any decision other than deny counts as allowed.
      allowed += shell::acl::Decide(policy, r) != shell::acl::Decision::deny;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kRounds;
    std::printf("  %-26s %7.1f ns  (%s)\n", c.name, ns, allowed ? "allowed" : "refused");
  }
}

// The bounds read before a body is parsed, beside the parse they protect.
void PreParseBounds() {
  // The most values a body may hold, as byte numbers.
  std::string numbers = "[";
  // The loop adds two numbers fewer than the limit and the closing 0 adds one, which leaves one
  // value for the array itself. With a limit of 5 it would write 255 three times and then 0: four
  // numbers plus the array.
  for (std::size_t i = 1; i < shell::kMaxRequestValues - 1; ++i) numbers += "255,";
  numbers += "0]";
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {{"16 MiB of unclosed [", std::string(16u << 20, '[')}, {"2^20 byte numbers", numbers}};
  std::printf("pre-parse bounds (one pass, nothing allocated):\n");
  for (const auto& c : cases) {
    const auto t0 = Clock::now();
    // A refusal comes back as text to print; no value means the body was accepted, and only then
    // is the parse timed.
    const auto refused = shell::CheckRequestBounds(c.body);
    const double check_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("  %-24s check %7.2f ms  (%s)", c.name, check_ms, refused ? refused->c_str() : "taken");
    if (!refused) {
      const auto t1 = Clock::now();
      // The extra arguments mean no callback and no exceptions, so malformed text would yield a
      // discarded value instead of a throw.
      const auto parsed = nlohmann::json::parse(c.body, nullptr, false);
      std::printf(", parse %7.1f ms (%zu values)",
                  std::chrono::duration<double, std::milli>(Clock::now() - t1).count(), parsed.size());
    }
    std::printf("\n");
  }
}

// Used as a printf format: the two %d take kBlocks and kPerBlock, so a literal percent sign added
// to the script must be doubled. Each loop awaits its answer before sending again, which keeps one
// request in flight. The version text must equal what the command answers, or the page throws and
// the run ends as failed.
const char* kPage = R"HTML(<!doctype html><html><body><script>
const BLOCKS = %d, PER_BLOCK = %d;
const bare = () => new Promise((resolve) => { window.__bareReply = resolve; webkit.messageHandlers.bare.postMessage("b"); });
const answered = () => webkit.messageHandlers.answered.postMessage("a");
const ours = () => window.__VELTARIN__.invoke("plugin:app|version");
(async () => {
  for (let b = 0; b < BLOCKS; b++) {
    webkit.messageHandlers.bare.postMessage("start-bare");
    for (let i = 0; i < PER_BLOCK; i++) await bare();
    webkit.messageHandlers.bare.postMessage("start-answered");
    for (let i = 0; i < PER_BLOCK; i++) if (await answered() !== "a") throw new Error("wrong answer");
    webkit.messageHandlers.bare.postMessage("start-ours");
    for (let i = 0; i < PER_BLOCK; i++) if (await ours() !== "0.1.4") throw new Error("wrong answer");
  }
  webkit.messageHandlers.bare.postMessage("done");
})().catch((e) => webkit.messageHandlers.bare.postMessage("fail " + e));
</script></body></html>)HTML";

// State the signal callbacks share through their data pointer. It lives on RoundTrip's stack and
// borrows the app and the view.
struct RoundTrips {
  shell::App* app = nullptr;
  WebKitWebView* view = nullptr;
  enum { none, bare, answered, ours } phase = none;
  Clock::time_point last{};
  bool have_last = false;
  std::vector<double> bare_ns, answered_ns, ours_ns;
  bool failed = false;

  // Stores the time since the previous arrival, if there is one in this block. Arrivals at 0, 100
  // and 250 us store two samples, 100,000 and 150,000 ns.
  void Tick(std::vector<double>& into) {
    const auto now = Clock::now();
    if (have_last) into.push_back(std::chrono::duration<double, std::nano>(now - last).count());
    last = now;
    have_last = true;
  }
};

// Serves both as the plain handler being timed and as the page's control channel: any text that is
// neither a request nor a block start ends the run, and only "done" ends it as a success.
void OnBare(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* rt = static_cast<RoundTrips*>(data);
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text ? text : "";
  g_free(text);
  if (message == "b") {
    rt->Tick(rt->bare_ns);
    static constexpr char kReply[] = "__bareReply()";
    webkit_web_view_evaluate_javascript(rt->view, kReply, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  } else if (message == "start-bare" || message == "start-answered" || message == "start-ours") {
    rt->phase = message == "start-bare"       ? RoundTrips::bare
                : message == "start-answered" ? RoundTrips::answered
                                              : RoundTrips::ours;
    // Without this reset the pause between two blocks would be recorded as a round trip.
    rt->have_last = false;
  } else {
    rt->failed = message != "done";
    if (rt->failed) std::fprintf(stderr, "page failed: %s\n", message.c_str());
    // The quit code stays 0 even after a failure; RoundTrip reads rt->failed for the outcome.
    rt->app->backend().Quit(0);
  }
}

gboolean OnAnswered(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* rt = static_cast<RoundTrips*>(data);
  rt->Tick(rt->answered_ns);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "a");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// An emission hook runs before any handler, so it sees each bridge request as it arrives, even
// though the bridge's handler stops the emission.
gboolean OnOurs(GSignalInvocationHint*, guint, const GValue*, gpointer data) {
  auto* rt = static_cast<RoundTrips*>(data);
  if (rt->phase == RoundTrips::ours) rt->Tick(rt->ours_ns);
  // TRUE keeps the hook installed; FALSE would remove it after the first emission.
  return TRUE;
}

int RoundTrip(shell::Context context) {
  auto app = std::make_shared<shell::App>(std::move(context), shell::CreatePlatformBackend(), "bench-key-0123456789");
  // A backend that cannot start counts as a skip, not a failure, so the exit code stays 0.
  if (auto r = app->backend().Init(*app); !r) {
    std::printf("round trip: skipped (%s)\n", r.error().message.c_str());
    return 0;
  }
  auto builder = shell::WindowBuilder::FromConfig(*app, app->config().app.windows[0]);
  auto window = std::move(*builder).Build();
  if (!window) {
    std::fprintf(stderr, "failed to create the window: %s\n", window.error().message.c_str());
    return 1;
  }
  // The cast is unchecked and relies on the platform backend being the GTK one.
  auto& native = static_cast<shell::gtk::GtkNativeWindow&>((*window)->native());
  RoundTrips rt;
  rt.app = app.get();
  rt.view = native.view();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(rt.view);
  // Handlers and hook are all in place before the page loads, because its script posts messages as
  // soon as it runs.
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(&OnBare), &rt);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "answered", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::answered", G_CALLBACK(&OnAnswered), &rt);
  const guint signal = g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
  // The detail limits the hook to the bridge's handler name, since the "answered" handler emits
  // the same signal.
  const gulong hook = g_signal_add_emission_hook(signal, g_quark_from_string(std::string(shell::kBridgeHandler).c_str()),
                                                 &OnOurs, &rt, nullptr);

  // The formatted page and its terminator must fit in this buffer, as snprintf cuts off the rest.
  std::vector<char> html(4096);
  std::snprintf(html.data(), html.size(), kPage, kBlocks, kPerBlock);
  // A page of the local asset origin, in the window `main`.
  const std::string base = app->backend().AssetOrigin(shell::kAssetProtocol, false) + "/bench.html";
  webkit_web_view_load_html(rt.view, html.data(), base.c_str());
  app->backend().Run();
  // The hook belongs to the signal, not to this window, and points at rt, so it is removed before
  // rt goes out of scope.
  g_signal_remove_emission_hook(signal, hook);
  if (rt.failed || rt.bare_ns.empty() || rt.answered_ns.empty() || rt.ours_ns.empty()) return 1;

  const auto b = Measure(rt.bare_ns);
  const auto a = Measure(rt.answered_ns);
  const auto o = Measure(rt.ours_ns);
  std::printf("round trip page -> host -> page (%zu / %zu / %zu samples):\n", rt.bare_ns.size(),
              rt.answered_ns.size(), rt.ours_ns.size());
  std::printf("  bare, script answer   median %7.1f us   p99 %7.1f us\n", b.median_us, b.p99_us);
  std::printf("  bare, message reply   median %7.1f us   p99 %7.1f us\n", a.median_us, a.p99_us);
  std::printf("  bridge (plugin:app|version) median %7.1f us   p99 %7.1f us\n", o.median_us, o.p99_us);
  // A bridge median of 150 us against 100 us prints as +50.0 %; a negative figure would mean the
  // bridge was faster.
  std::printf("  added by the bridge   median %+6.1f %%   p99 %+6.1f %%   (against the script answer)\n",
              (o.median_us / b.median_us - 1) * 100, (o.p99_us / b.p99_us - 1) * 100);
  std::printf("                        median %+6.1f %%   p99 %+6.1f %%   (against the message reply)\n",
              (o.median_us / a.median_us - 1) * 100, (o.p99_us / a.p99_us - 1) * 100);
  return 0;
}

}  // namespace

int main() {
  auto context = veltarin::BuildContext({"https://app.veltarin.ru/", nullptr, std::nullopt});
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().message.c_str());
    return 1;
  }
  // The policy is read here first, because the last call moves the whole context away.
  AccessCheck(context->policy);
  PreParseBounds();
  return RoundTrip(std::move(*context));
}
