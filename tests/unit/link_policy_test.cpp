#include "shell/core/link_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace shell {
namespace {

TEST(LinkPolicy, OnlyWebAndContactSchemesLeaveTheShell) {
  struct Row {
    const char* url;
    bool opened;
    bool handed_over_on_navigation = false;  // the view never shows it, so a plain link goes to the system
  };
  const Row cases[] = {
      {"https://example.com/path?q=1#f", true},
      {"HTTP://EXAMPLE.com/", true},  // schemes compare after normalisation
      {"mailto:someone@example.com?subject=hi", true, true},
      {"MAILTO:someone@example.com", true, true},
      {"tel:+7-900-000-00-00", true, true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
      {"blob:https://example.com/0c3e", false},
      {"ftp://example.com/f", false},
      {"ws://example.com/", false},
      {"veltarin://localhost/index.html", false},
      {"ms-settings:privacy", false},
      {"smb://server/share", false},
      {"httpx://example.com/", false},
      {"https-evil:x", false},
      {"mailtox:x@y", false},
  };
  for (const auto& c : cases) {
    auto url = ParseUrl(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(CheckExternalOpen(*url).ok(), c.opened) << c.url;
    EXPECT_EQ(IsSystemHandoff(*url), c.handed_over_on_navigation) << c.url;
  }
}

TEST(LinkPolicy, RefusalNamesTheScheme) {
  auto refused = CheckExternalOpen(*ParseUrl("file:///etc/passwd"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "addresses with the scheme `file` are not opened outside the shell");
}

// Some mail programs attach the file a mailto: address names; nothing else of the address changes.
TEST(LinkPolicy, MailAddressesLoseTheirAttachments) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@example.com?attach=/etc/passwd", "mailto:a@example.com"},
      {"mailto:a@example.com?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@example.com?subject=Hi&body=x"},
      {"mailto:a@example.com?ATTACHMENT=%2Fhome%2Fu%2F.ssh%2Fid_rsa&subject=Hi", "mailto:a@example.com?subject=Hi"},
      {"mailto:a@example.com?%61ttach=/etc/passwd", "mailto:a@example.com"},         // a percent-encoded name
      {"mailto:a@example.com?Att%41ch%4Dent=x&attach", "mailto:a@example.com"},      // mixed, and one without a value
      {"mailto:a@example.com?subject=attach%3D%2Fetc%2Fpasswd", "mailto:a@example.com?subject=attach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@example.com?attached=1&xattach=2", "mailto:a@example.com?attached=1&xattach=2"},
      {"mailto:a@example.com?subject=Hi#attach=x", "mailto:a@example.com?subject=Hi#attach=x"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      {"https://example.com/?attach=/etc/passwd", "https://example.com/?attach=/etc/passwd"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithoutMailAttachments(*ParseUrl(in)).Serialize(), out) << in;
}

// Third-party content gets one hand-over per user action; the service's own requests always pass.
TEST(LinkPolicy, ThirdPartyRequestsNeedAnActivationEach) {
  struct Step {
    bool third_party;
    std::optional<std::uint64_t> activation;
    bool admitted;
  };
  const Step steps[] = {
      {false, std::nullopt, true}, {false, std::nullopt, true},  // the service, with no click
      {true, std::nullopt, false}, {true, std::nullopt, false},  // third party, with no click
      {true, 1, true},  {true, 1, false}, {true, 1, false},     // one per activation
      {false, 1, true},                                          // the service is not counted
      {true, 2, true},  {true, std::nullopt, false}, {true, 2, false},
      {true, 3, true},
  };
  NewWindowGate gate;
  int i = 0;
  for (const auto& s : steps) EXPECT_EQ(gate.Admit(s.third_party, s.activation).ok(), s.admitted) << "step " << i++;
}

}  // namespace
}  // namespace shell
