// The shell's own pages, shown in the view in place of a page that could not be had: "service
// unavailable" and "the page stopped working". Each names the address it stands for, gives one
// plain reason line and a Retry button that loads that address again, and nothing else: it needs
// no bridge and can navigate nowhere but there.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/texts.h"

namespace shell {

enum class ShellPage { unavailable, stopped };

// The page's HTML for `url` (an http or https address) with `reason` as its line, in `language`.
// `retry_in`: the wait before the shell tries again by itself, which the page counts down; none
// when it does not try by itself.
std::string RenderShellPage(ShellPage page, Text reason, std::string_view url, Language language,
                            std::optional<std::chrono::seconds> retry_in = std::nullopt);

// A script, run in the page's document, after which a shown page checks quietly whether `url`
// answers and loads it if it does; while it does not, the page counts down `next`, the wait
// before the shell asks again.
std::string ProbeScript(std::chrono::seconds next);

// `text` with the characters HTML gives a meaning to replaced by references, for element
// content and quoted attribute values alike.
std::string HtmlEscape(std::string_view text);

}  // namespace shell
