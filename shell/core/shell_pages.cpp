/*
 * Builds the HTML of the shell's own failure pages and the script that pokes a page already shown.
 * RenderShellPage takes the embedded "failure" template and fills its placeholders with translated
 * texts, the address and the wait. ProbeScript fires the event whose name was written into that
 * page, so both sides take it from kProbeEvent and must keep doing so.
 */
#include "shell/core/shell_pages.h"

#include <algorithm>

#include "shell/core/page_templates.h"
#include "shell/core/url.h"

namespace shell {
namespace {

// The event the page listens to for a quiet check of its address.
constexpr std::string_view kProbeEvent = "veltarin-shell-probe";

std::string_view Template(std::string_view name) {
  const auto pages = PageTemplates();
  const auto it = std::find_if(pages.begin(), pages.end(), [&](const PageTemplate& p) { return p.name == name; });
  // The build embeds every template this file names; a missing one is a build fault.
  return it == pages.end() ? std::string_view() : it->text;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // One pass over the input, so the "&" of a reference just written is not escaped again: "<&"
    // gives "&lt;&amp;".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string RenderShellPage(ShellPage page, Text reason, std::string_view url, Language language,
                            std::optional<std::chrono::seconds> retry_in) {
  const Text title = page == ShellPage::unavailable ? Text::page_unavailable_title : Text::page_stopped_title;
  // The page's only connection is the check of its own address.
  const auto parsed = ParseUrl(url);
  // An address that does not parse or has no origin leaves the page nothing to connect to. The
  // single quotes are part of the keyword; HtmlEscape writes them as references, which an HTML
  // parser turns back.
  const std::string origin = parsed && !parsed->Origin().empty() ? parsed->Origin() : "'none'";
  // The list holds views of temporary strings, which live until this full expression ends; moving
  // the list into a variable would leave them dangling. FillPlaceholders inserts values as they
  // are, so escaping has to happen here.
  return FillPlaceholders(Template("failure"), {
                                                   {"lang", language == Language::ru ? "ru" : "en"},
                                                   {"title", HtmlEscape(Tr(title, language))},
                                                   {"reason", HtmlEscape(Tr(reason, language))},
                                                   {"retry", HtmlEscape(Tr(Text::retry, language))},
                                                   {"url", HtmlEscape(url)},
                                                   {"origin", HtmlEscape(origin)},
                                                   {"probe_event", kProbeEvent},
                                                   // "{seconds}" stays for the page's count to fill.
                                                   {"countdown", HtmlEscape(Tr(Text::retry_countdown, language))},
                                                   {"trying", HtmlEscape(Tr(Text::retrying_now, language))},
                                                   {"retry_in", retry_in ? std::to_string(retry_in->count()) : ""},
                                               });
}

std::string ProbeScript(std::chrono::seconds next) {
  return "document.dispatchEvent(new CustomEvent(\"" + std::string(kProbeEvent) + "\", {detail: " +
         std::to_string(next.count()) + "}));";
}

}  // namespace shell
