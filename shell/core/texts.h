// The shell's own texts, in the user's language: one table for every word the shell itself
// shows (its pages, bars, dialogs and buttons). Pages' and the engine's own texts are not here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

enum class Language { en, ru };

// Russian for a Russian engine language ("ru", "ru-RU"), English for any other and for none.
Language ShellLanguage(std::string_view engine_language);

// Each text the shell shows. Keep the sections; the table in texts.cpp follows this order.
enum class Text {
  // The shell's own pages, and loading.
  retry,
  // Downloads.
  download_cancel,
  // Closing.
  close_anyway,
  close_window_question,
  leave_page_question,
  unsaved_changes_warning,
  leave_page,
  stay_on_page,
  // Permissions, keys, the way back, dialogs.
  permission_request,
  allow,
  deny,
  // The profile and the disk.
  low_disk_space,
  // Start-up failures.
  startup_failed_title,

  count_  // not a text
};

// The text `id` in `language`.
std::string_view Tr(Text id, Language language);

// The text `id` in `language` with each "{name}" replaced by its value, in one pass: a value is
// never searched for placeholders itself. Unknown placeholders stay as written.
std::string Tr(Text id, Language language,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace shell
