// New-window addresses, from the text the engine reports to the application's own handler on
// window `main`. Whatever the address: the answer is deny and no window is created; only http,
// https, mailto and tel addresses reach the opener, exactly once, as the URL's serialised text
// (a mail address without its attachment parameters), which parses back to the same URL; every
// other address is refused before the opener.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "context/context.h"
#include "fuzz/fuzz_check.h"
#include "shell/core/app.h"
#include "shell/core/link_policy.h"
#include "shell/core/url.h"
#include "src/lib/app_lib.h"
#include "tests/unit/fake_backend.h"
#include "tests/unit/fake_opener.h"
#include "veltarin/identity.h"

namespace {

struct Harness {
  std::shared_ptr<shell::App> app;
  shell::testing::FakeBackend* backend = nullptr;
  std::shared_ptr<shell::testing::FakeOpener> opener = std::make_shared<shell::testing::FakeOpener>();

  Harness() {
    auto ctx = veltarin::BuildContext({veltarin::identity::ServiceUrl(), nullptr, std::nullopt});
    FUZZ_CHECK(ctx.ok());
    auto fake = std::make_unique<shell::testing::FakeBackend>();
    backend = fake.get();
    app = std::make_shared<shell::App>(std::move(*ctx), std::move(fake), "key");
    app->Manage<shell::opener::OpenerService>(opener);
    FUZZ_CHECK(app_lib::Setup(*app).ok());
    FUZZ_CHECK(backend->windows.size() == 1);
  }
};

Harness& TheHarness() {
  static Harness* h = new Harness();  // lives for the whole run, like the application
  return *h;
}

bool OpensOutside(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = TheHarness();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = shell::ParseUrl(text);
  if (!url) return 0;  // the backend hands over only addresses that parse

  h.opener->opened.clear();
  h.opener->programs.clear();
  shell::NewWindowFeatures features;
  const auto answer = h.backend->windows[0]->delegate->OnNewWindowRequested(*url, features);
  FUZZ_CHECK(answer == shell::NewWindowResponse::deny);
  FUZZ_CHECK(h.backend->windows.size() == 1);

  if (!OpensOutside(url->scheme)) {
    FUZZ_CHECK(h.opener->opened.empty());
    return 0;
  }
  FUZZ_CHECK(h.opener->opened.size() == 1);
  FUZZ_CHECK(!h.opener->programs[0].has_value());
  const std::string& opened = h.opener->opened[0];
  const shell::Url expected = shell::WithoutMailAttachments(*url);
  FUZZ_CHECK(opened == expected.Serialize());
  FUZZ_CHECK(shell::WithoutMailAttachments(expected) == expected);
  for (char c : opened) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f);
  const auto again = shell::ParseUrl(opened);
  FUZZ_CHECK(again.ok() && *again == expected);
  return 0;
}
