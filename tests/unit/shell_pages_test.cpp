// The shell's own pages as the engine gets them: the language's texts, the failed address as
// the only way out, nothing from the address that could break out of the markup.
#include "shell/core/shell_pages.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace shell {
namespace {

// A plain, case-sensitive substring search, so expected parts must match the rendered page byte
// for byte, spaces and escapes included.
bool Has(const std::string& html, std::string_view part) { return html.find(part) != std::string::npos; }

// Every address-like value in an attribute or the policy: what the page could reach.
std::set<std::string> Addresses(const std::string& html) {
  // A set, so an address used several times counts once and the order in the page does not matter.
  std::set<std::string> out;
  // Group 1 is a quoted attribute value. Group 2 is the connect-src source list, which runs up to
  // the next semicolon or the quote that ends the policy's attribute.
  const std::regex address(R"re((?:href|src|action)="([^"]*)"|connect-src ([^;"]*))re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), address); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  return out;
}

TEST(ShellPages, EachPageInEachLanguage) {
  struct Case {
    ShellPage page;
    Text reason;
    Language language;
    std::string_view lang, title, reason_text, retry;
  };
  // The expected texts are as they stand in the markup, after escaping: the apostrophe in
  // \"page's\" shows up as &#39;.
  for (const Case& c : {
           Case{ShellPage::unavailable, Text::reason_refused, Language::ru, R"(lang="ru")", "Сервис недоступен",
                "Сервис не принимает соединения.", "Повторить"},
           Case{ShellPage::unavailable, Text::reason_refused, Language::en, R"(lang="en")", "Service unavailable",
                "The service is not accepting connections.", "Retry"},
           Case{ShellPage::stopped, Text::reason_process_crashed, Language::ru, R"(lang="ru")",
                "Страница перестала работать", "Процесс страницы неожиданно завершился.", "Повторить"},
           Case{ShellPage::stopped, Text::reason_process_crashed, Language::en, R"(lang="en")",
                "The page stopped working", "The page&#39;s process ended unexpectedly.", "Retry"},
       }) {
    const std::string html = RenderShellPage(c.page, c.reason, "https://app.example/", c.language);
    EXPECT_TRUE(Has(html, c.lang)) << c.title;
    EXPECT_TRUE(Has(html, "<title>" + std::string(c.title) + "</title>")) << c.title;
    EXPECT_TRUE(Has(html, "<h1>" + std::string(c.title) + "</h1>")) << c.title;
    EXPECT_TRUE(Has(html, "<p>" + std::string(c.reason_text) + "</p>")) << c.title;
    EXPECT_TRUE(Has(html, ">" + std::string(c.retry) + "</a>")) << c.title;
    EXPECT_TRUE(Has(html, "prefers-color-scheme: dark"));
    // No template slot may survive rendering. The one brace form meant to stay, {seconds}, is not
    // listed here, as the page's own script fills it in.
    for (std::string_view placeholder : {"{lang}", "{title}", "{reason}", "{retry}", "{url}", "{origin}",
                                         "{probe_event}", "{countdown}", "{trying}", "{retry_in}"})
      EXPECT_FALSE(Has(html, placeholder)) << placeholder;
  }
}

TEST(ShellPages, TheWaitBeforeTheNextTryIsCountedDownInTheLanguage) {
  const std::string ru = RenderShellPage(ShellPage::unavailable, Text::reason_refused, "https://app.example/",
                                         Language::ru, std::chrono::seconds(12));
  // The page fills in the seconds as they pass.
  EXPECT_TRUE(Has(ru, R"(data-countdown="Повторная попытка через {seconds} с")"));
  // The wait is written as a bare number of seconds, apart from the sentence in data-countdown, so
  // the script can count it down.
  EXPECT_TRUE(Has(ru, R"(data-retry-in="12")"));
  const std::string en = RenderShellPage(ShellPage::unavailable, Text::reason_refused, "https://app.example/",
                                         Language::en, std::chrono::seconds(30));
  EXPECT_TRUE(Has(en, R"(data-countdown="Trying again in {seconds} s")"));
  EXPECT_TRUE(Has(en, R"(data-retry-in="30")"));
  // A page that is not retried by itself counts nothing down.
  EXPECT_TRUE(Has(RenderShellPage(ShellPage::stopped, Text::reason_process_crashed, "https://app.example/", Language::en),
                  R"(data-retry-in="")"));
}

TEST(ShellPages, TheFailedAddressIsTheOnlyWayOut) {
  const std::string html = RenderShellPage(ShellPage::unavailable, Text::reason_timed_out,
                                           "http://127.0.0.1:47321/path?q=1", Language::en);
  // Exactly two values are allowed: the full failed address for the link, and its origin for
  // connect-src. The path and query are cut from the second, the non-default port 47321 is kept.
  // Any further link, source or action would make the set larger and fail.
  EXPECT_EQ(Addresses(html), (std::set<std::string>{"http://127.0.0.1:47321/path?q=1", "http://127.0.0.1:47321"}));
  EXPECT_TRUE(Has(html, "default-src 'none'"));
  EXPECT_TRUE(Has(html, "form-action 'none'"));
  // The check the shell asks for is one the page listens to.
  const std::string probe = ProbeScript(std::chrono::seconds(4));
  // Takes the event name from between the first two double quotes of the probe script, so the page
  // and the script are compared without repeating the name here.
  const auto open = probe.find('"'), close = probe.find('"', open + 1);
  // Also covers a script with no quote at all: open is then npos, open + 1 wraps to 0, and the
  // second search fails too.
  ASSERT_NE(close, std::string::npos);
  EXPECT_TRUE(Has(html, "addEventListener(\"" + probe.substr(open + 1, close - open - 1) + "\""));
}

TEST(ShellPages, AnAddressCannotBreakOutOfTheMarkup) {
  // Has each character that matters in markup: the double quote and > would end the attribute and
  // tag, < would open a script, and & and ' need escaping as well.
  const std::string url = R"(https://app.example/"><script>alert(1)</script>?a=1&b='2')";
  const std::string html = RenderShellPage(ShellPage::stopped, Text::reason_process_crashed, url, Language::en);
  EXPECT_FALSE(Has(html, "<script>alert(1)"));
  EXPECT_TRUE(Has(html, R"(href="https://app.example/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;?a=1&amp;b=&#39;2&#39;")"));
  // The policy gets the origin only, so the quote and markup that follow the host in the address
  // never reach it.
  EXPECT_TRUE(Has(html, "connect-src https://app.example;"));
}

TEST(ShellPages, HtmlEscapeCoversTextAndQuotedAttributes) {
  // Input that is already escaped is escaped again, &amp; to &amp;amp;, so the reader sees exactly
  // the text that was passed in.
  EXPECT_EQ(HtmlEscape(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  // Braces and non-ASCII UTF-8 pass through unchanged.
  EXPECT_EQ(HtmlEscape("Сервис {host}"), "Сервис {host}");
}

}  // namespace
}  // namespace shell
