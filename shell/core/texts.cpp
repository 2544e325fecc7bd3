#include "shell/core/texts.h"

#include <array>
#include <cstddef>

namespace shell {
namespace {

struct Entry {
  Text id;
  std::string_view en, ru;
};

// In the order of the enum; checked at compile time below.
constexpr std::array<Entry, static_cast<std::size_t>(Text::count_)> kTexts{{
    // The shell's own pages, and loading.
    {Text::retry, "Retry", "Повторить"},
    // Downloads.
    {Text::download_cancel, "Cancel", "Отмена"},
    // Closing.
    {Text::close_anyway, "Close anyway", "Всё равно закрыть"},
    {Text::close_window_question, "Close the window?", "Закрыть окно?"},
    {Text::leave_page_question, "Leave this page?", "Уйти со страницы?"},
    {Text::unsaved_changes_warning, "Changes you made may not be saved.",
     "Внесённые изменения могут не сохраниться."},
    {Text::leave_page, "Leave", "Уйти"},
    {Text::stay_on_page, "Stay", "Остаться"},
    // Permissions, keys, the way back, dialogs.
    {Text::permission_request, "{host} asks for: {what}", "{host} запрашивает: {what}"},
    {Text::allow, "Allow", "Разрешить"},
    {Text::deny, "Deny", "Запретить"},
    // The profile and the disk.
    {Text::low_disk_space, "Low disk space: changes may not be saved.",
     "Мало места на диске: изменения могут не сохраниться."},
    // Start-up failures.
    {Text::startup_failed_title, "Вельтарин could not start", "Не удалось запустить Вельтарин"},
}};

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (static_cast<std::size_t>(kTexts[i].id) != i || kTexts[i].en.empty() || kTexts[i].ru.empty()) return false;
  return true;
}
static_assert(InEnumOrder(), "every text has both languages, in the order of the enum");

}  // namespace

Language ShellLanguage(std::string_view engine_language) {
  const bool russian = engine_language.size() >= 2 && (engine_language[0] | 0x20) == 'r' &&
                       (engine_language[1] | 0x20) == 'u' &&
                       (engine_language.size() == 2 || engine_language[2] == '-' || engine_language[2] == '_');
  return russian ? Language::ru : Language::en;
}

std::string_view Tr(Text id, Language language) {
  const Entry& e = kTexts[static_cast<std::size_t>(id)];
  return language == Language::ru ? e.ru : e.en;
}

std::string Tr(Text id, Language language,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  const std::string_view text = Tr(id, language);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool found = false;
        for (const auto& [key, value] : values)
          if (key == name) {
            out += value;
            found = true;
            break;
          }
        if (found) {
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace shell
