// The templates of the shell's own pages, compiled in by the build (tools/embed_pages.py from
// shell/pages/). Kept apart from the asset table, which holds the application's frontend only.
#pragma once

#include <span>
#include <string_view>

namespace shell {

struct PageTemplate {
  std::string_view name;  // the template file's name without its extension
  std::string_view text;  // UTF-8 HTML with "{name}" placeholders
};

// Every template, in name order; static data.
std::span<const PageTemplate> PageTemplates();

}  // namespace shell
