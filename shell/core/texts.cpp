/*
 * Keeps the shell's interface texts in English and Russian in one compile-time table and looks
 * them up by id. ShellLanguage turns the engine's language tag into one of the two languages, Tr
 * uses the id as an index into the table, and the Tr that takes values passes the text it finds
 * through FillPlaceholders. Indexing without a search rests on the table standing in the order of
 * the enum, which a static_assert proves at build time. FillPlaceholders knows nothing of the
 * table and fills whole page templates as well. No state changes at run time, so the functions can
 * be called in any order.
 */
#include "shell/core/texts.h"

#include <array>
#include <cstddef>

namespace shell {
namespace {

// One text in both languages. Lookup never reads the id; it is there for InEnumOrder to compare
// with the entry's position. Names in braces, such as {host}, are placeholders for
// FillPlaceholders: a translation may move them within the sentence but must keep their spelling,
// or the caller's value finds no place and the braces show on screen.
struct Entry {
  Text id;
  std::string_view en, ru;
};

// In the order of the enum; checked at compile time below.
constexpr std::array<Entry, static_cast<std::size_t>(Text::count_)> kTexts{{
    // The shell's own pages, and loading.
    {Text::retry, "Retry", "Повторить"},
    {Text::page_unavailable_title, "Service unavailable", "Сервис недоступен"},
    {Text::page_stopped_title, "The page stopped working", "Страница перестала работать"},
    {Text::reason_refused, "The service is not accepting connections.", "Сервис не принимает соединения."},
    {Text::reason_reset, "The connection to the service was broken off.", "Соединение с сервисом прервалось."},
    {Text::reason_host_not_found, "The service's address could not be found. Check the network connection.",
     "Не удалось найти адрес сервиса. Проверьте подключение к сети."},
    {Text::reason_network_down, "There is no network connection.", "Нет подключения к сети."},
    {Text::reason_timed_out, "The service took too long to answer.", "Сервис слишком долго не отвечает."},
    {Text::reason_bad_response, "The service's answer could not be read.", "Не удалось прочитать ответ сервиса."},
    {Text::reason_load_failed, "The page could not be loaded.", "Не удалось загрузить страницу."},
    {Text::reason_certificate_untrusted,
     "The connection is not secure: the service's certificate is not from a trusted authority.",
     "Соединение не защищено: сертификат сервиса выдан не доверенным центром."},
    {Text::reason_certificate_wrong_host, "The connection is not secure: the certificate belongs to another address.",
     "Соединение не защищено: сертификат выдан для другого адреса."},
    {Text::reason_certificate_expired, "The connection is not secure: the service's certificate has expired.",
     "Соединение не защищено: срок действия сертификата сервиса истёк."},
    {Text::reason_certificate_not_yet_valid, "The connection is not secure: the service's certificate is not valid yet.",
     "Соединение не защищено: сертификат сервиса ещё не действует."},
    {Text::reason_certificate_revoked, "The connection is not secure: the service's certificate has been revoked.",
     "Соединение не защищено: сертификат сервиса отозван."},
    {Text::reason_certificate_insecure, "The connection is not secure: the service's certificate uses a weak algorithm.",
     "Соединение не защищено: сертификат сервиса использует ненадёжный алгоритм."},
    {Text::reason_certificate_refused, "The connection is not secure: the service's certificate was refused.",
     "Соединение не защищено: сертификат сервиса не принят."},
    {Text::reason_secure_connection_failed, "A secure connection to the service could not be made.",
     "Не удалось установить защищённое соединение с сервисом."},
    {Text::reason_process_crashed, "The page's process ended unexpectedly.", "Процесс страницы неожиданно завершился."},
    {Text::reason_process_out_of_memory, "The page ran out of memory.", "Странице не хватило памяти."},
    {Text::reason_process_ended, "The page's process was stopped.", "Процесс страницы был остановлен."},
    {Text::page_unresponsive, "The page is not responding.", "Страница не отвечает."},
    {Text::wait, "Wait", "Подождать"},
    {Text::reload, "Reload", "Перезагрузить"},
    {Text::slow_service, "The service is responding slowly…", "Сервис отвечает медленно…"},
    {Text::reason_service_not_answering, "The service is not responding right now.", "Сервис сейчас не отвечает."},
    {Text::reason_service_unavailable, "The service is temporarily unavailable.", "Сервис временно недоступен."},
    {Text::retry_countdown, "Trying again in {seconds} s", "Повторная попытка через {seconds} с"},
    {Text::retrying_now, "Trying again…", "Повторная попытка…"},
    // Downloads.
    {Text::download_cancel, "Cancel", "Отмена"},
    {Text::download_open, "Open", "Открыть"},
    {Text::download_show_in_folder, "Show in folder", "Показать в папке"},
    {Text::download_progress, "{received} of {total}", "{received} из {total}"},
    {Text::download_done, "Completed, {size}", "Завершено, {size}"},
    {Text::download_cancelled, "Cancelled", "Отменено"},
    {Text::download_failed_network, "The connection broke off; the file was not downloaded",
     "Соединение прервалось, файл не загружен"},
    {Text::download_failed_folder, "Could not create the folder {folder}", "Не удалось создать папку {folder}"},
    {Text::download_failed_no_free_name, "Every name for this file is taken in the folder",
     "Все имена для этого файла в папке заняты"},
    {Text::download_failed_write, "Could not write the file", "Не удалось записать файл"},
    {Text::download_size_bytes, "{n} B", "{n} Б"},
    {Text::download_size_kb, "{n} kB", "{n} КБ"},
    {Text::download_size_mb, "{n} MB", "{n} МБ"},
    {Text::download_size_gb, "{n} GB", "{n} ГБ"},
    {Text::download_close_question, "A download is not finished. Close and stop it?",
     "Загрузка не завершена. Закрыть и прервать?"},
    {Text::download_close_confirm, "Stop and close", "Прервать и закрыть"},
    {Text::download_close_keep, "Keep downloading", "Продолжить загрузку"},
    {Text::download_no_application, "No application for this file", "Нет приложения для этого файла"},
    {Text::download_open_failed, "The file could not be opened", "Не удалось открыть файл"},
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
    {Text::permission_notifications, "notifications", "уведомления"},
    {Text::permission_geolocation, "your location", "ваше местоположение"},
    {Text::permission_microphone, "the microphone", "микрофон"},
    {Text::permission_camera, "the camera", "камеру"},
    {Text::permission_clipboard_read, "reading the clipboard", "чтение буфера обмена"},
    {Text::permission_and, " and ", " и "},
    {Text::dialog_ok, "OK", "ОК"},
    {Text::dialog_cancel, "Cancel", "Отмена"},
    {Text::file_chooser_title, "Choose a file", "Выбор файла"},
    {Text::file_chooser_title_multiple, "Choose files", "Выбор файлов"},
    {Text::file_chooser_open, "Open", "Открыть"},
    {Text::file_chooser_page_files, "Files for this page", "Файлы для этой страницы"},
    {Text::file_chooser_all_files, "All files", "Все файлы"},
    {Text::auth_message, "{host} asks you to sign in.", "{host} просит войти."},
    {Text::auth_proxy_message, "The proxy {host} asks you to sign in.", "Прокси-сервер {host} просит войти."},
    {Text::auth_realm, "The site says: {realm}", "Сайт сообщает: {realm}"},
    {Text::auth_user, "User name", "Имя пользователя"},
    {Text::auth_password, "Password", "Пароль"},
    {Text::auth_remember, "Remember", "Запомнить"},
    {Text::auth_sign_in, "Sign in", "Войти"},
    {Text::menu_back, "Back", "Назад"},
    {Text::menu_forward, "Forward", "Вперёд"},
    {Text::menu_stop, "Stop", "Остановить"},
    {Text::menu_reload, "Reload", "Обновить"},
    {Text::menu_open_link, "Open Link", "Открыть ссылку"},
    {Text::menu_open_link_in_new_window, "Open Link in Browser", "Открыть ссылку в браузере"},
    {Text::menu_download_link, "Download Linked File", "Скачать файл по ссылке"},
    {Text::menu_copy_link, "Copy Link Address", "Копировать адрес ссылки"},
    {Text::menu_open_image_in_new_window, "Open Image in Browser", "Открыть изображение в браузере"},
    {Text::menu_save_image, "Save Image", "Сохранить изображение"},
    {Text::menu_copy_image, "Copy Image", "Копировать изображение"},
    {Text::menu_copy_image_address, "Copy Image Address", "Копировать адрес изображения"},
    {Text::menu_open_frame_in_new_window, "Open Frame in Browser", "Открыть фрейм в браузере"},
    {Text::menu_copy, "Copy", "Копировать"},
    {Text::menu_cut, "Cut", "Вырезать"},
    {Text::menu_paste, "Paste", "Вставить"},
    {Text::menu_paste_as_plain_text, "Paste as Plain Text", "Вставить как простой текст"},
    {Text::menu_delete, "Delete", "Удалить"},
    {Text::menu_select_all, "Select All", "Выделить всё"},
    {Text::menu_input_methods, "Input Methods", "Способы ввода"},
    {Text::menu_unicode, "Insert Unicode Control Character", "Вставить управляющий символ Юникода"},
    {Text::menu_insert_emoji, "Insert Emoji", "Вставить эмодзи"},
    {Text::menu_no_guesses, "No Suggestions", "Нет вариантов"},
    {Text::menu_ignore_spelling, "Ignore Spelling", "Пропустить слово"},
    {Text::menu_learn_spelling, "Add to Dictionary", "Добавить в словарь"},
    {Text::menu_ignore_grammar, "Ignore Grammar", "Пропустить грамматику"},
    {Text::menu_font, "Font", "Шрифт"},
    {Text::menu_bold, "Bold", "Полужирный"},
    {Text::menu_italic, "Italic", "Курсив"},
    {Text::menu_underline, "Underline", "Подчёркнутый"},
    {Text::menu_outline, "Outline", "Контурный"},
    {Text::menu_open_video_in_new_window, "Open Video in Browser", "Открыть видео в браузере"},
    {Text::menu_open_audio_in_new_window, "Open Audio in Browser", "Открыть аудио в браузере"},
    {Text::menu_copy_video_address, "Copy Video Address", "Копировать адрес видео"},
    {Text::menu_copy_audio_address, "Copy Audio Address", "Копировать адрес аудио"},
    {Text::menu_media_controls, "Show Controls", "Показывать элементы управления"},
    {Text::menu_media_loop, "Loop", "Повторять"},
    {Text::menu_video_fullscreen, "Full Screen", "Во весь экран"},
    {Text::menu_media_play, "Play", "Воспроизвести"},
    {Text::menu_media_pause, "Pause", "Пауза"},
    {Text::menu_media_mute, "Mute", "Выключить звук"},
    {Text::menu_download_video, "Download Video", "Скачать видео"},
    {Text::menu_download_audio, "Download Audio", "Скачать аудио"},
    {Text::menu_site_permissions, "Site permissions…", "Разрешения сайта…"},
    {Text::site_permissions_title, "Site permissions", "Разрешения сайта"},
    {Text::site_permissions_none, "No site has a remembered answer.", "Запомненных ответов сайтам нет."},
    {Text::site_permissions_allowed, "allowed", "разрешено"},
    {Text::site_permissions_denied, "refused", "запрещено"},
    {Text::site_permission_notifications, "Notifications", "Уведомления"},
    {Text::site_permission_geolocation, "Location", "Местоположение"},
    {Text::site_permission_microphone, "Microphone", "Микрофон"},
    {Text::site_permission_camera, "Camera", "Камера"},
    {Text::site_permission_clipboard_read, "Reading the clipboard", "Чтение буфера обмена"},
    {Text::site_permissions_reset, "Reset", "Сбросить"},
    {Text::site_permissions_close, "Close", "Закрыть"},
    {Text::find_placeholder, "Find on page", "Найти на странице"},
    {Text::find_previous, "Previous", "Предыдущее"},
    {Text::find_next, "Next", "Следующее"},
    {Text::find_close, "Close", "Закрыть"},
    {Text::find_matches, "Matches: {count}", "Совпадений: {count}"},
    {Text::find_not_found, "Not found", "Не найдено"},
    {Text::way_back_site, "You are on the site {host}", "Вы на сайте {host}"},
    {Text::way_back_return, "Return to Вельтарин", "Вернуться в Вельтарин"},
    // The profile and the disk.
    {Text::low_disk_space, "Low disk space: changes may not be saved.",
     "Мало места на диске: изменения могут не сохраниться."},
    {Text::page_sandbox_off,
     "Pages run without isolation: this system does not let Вельтарин shut them off from your files.",
     "Страницы работают без изоляции: система не позволяет Вельтарину закрыть им доступ к вашим файлам."},
    {Text::page_sandbox_off_dismiss, "Got it", "Понятно"},
    // Start-up failures.
    {Text::startup_failed_title, "Вельтарин could not start", "Не удалось запустить Вельтарин"},
    {Text::startup_failed_close, "Close", "Закрыть"},
    {Text::runtime_missing_title, "Error", "Ошибка"},
    {Text::runtime_missing_text,
     "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from {link}\n\n"
     "You may have it installed on another user account, but it is not available for this one.\n",
     "Не удалось найти среду выполнения WebView2.\n\nУбедитесь, что она установлена, или скачайте её по ссылке "
     "{link}\n\nВозможно, она установлена для другой учётной записи, но недоступна для этой.\n"},
    {Text::startup_failed_details, "Details", "Подробности"},
    {Text::startup_unknown, "Something went wrong while Вельтарин was starting.",
     "При запуске Вельтарина что-то пошло не так."},
    {Text::startup_unknown_advice, "Start Вельтарин again. If this happens again, send the details to support.",
     "Запустите Вельтарин ещё раз. Если это повторится, отправьте подробности в поддержку."},
    {Text::startup_profile_read_only,
     "The folder where Вельтарин keeps your data is on a disk that cannot be written to.",
     "Папка, в которой Вельтарин хранит ваши данные, находится на диске, доступном только для чтения."},
    {Text::startup_profile_read_only_advice,
     "Make the disk writable or ask your administrator, then start Вельтарин again.",
     "Сделайте диск доступным для записи или обратитесь к администратору, затем запустите Вельтарин снова."},
    {Text::startup_profile_no_access, "Вельтарин is not allowed to write to the folder where it keeps your data.",
     "У Вельтарина нет права записи в папку, где он хранит ваши данные."},
    {Text::startup_profile_no_access_advice,
     "Give your user write access to the folder named in the details, or ask your administrator.",
     "Дайте своему пользователю право записи в папку, указанную в подробностях, или обратитесь к администратору."},
    {Text::startup_profile_not_a_folder, "A file stands where Вельтарин keeps the folder with your data.",
     "На месте папки с вашими данными Вельтарина находится файл."},
    {Text::startup_profile_not_a_folder_advice,
     "Rename or move the file named in the details, then start Вельтарин again.",
     "Переименуйте или переместите файл, указанный в подробностях, затем запустите Вельтарин снова."},
    {Text::startup_profile_of_another_user, "The folder where Вельтарин keeps your data belongs to another user.",
     "Папка, в которой Вельтарин хранит ваши данные, принадлежит другому пользователю."},
    {Text::startup_profile_of_another_user_advice,
     "Ask your administrator to give the folder named in the details to your user.",
     "Попросите администратора передать папку, указанную в подробностях, вашему пользователю."},
    {Text::startup_profile_link_broken,
     "The folder where Вельтарин keeps your data leads to a place that is not there, such as a disk that is not connected.",
     "Папка, в которой Вельтарин хранит ваши данные, ведёт в место, которого нет, например на неподключённый диск."},
    {Text::startup_profile_link_broken_advice, "Connect that disk, then start Вельтарин again.",
     "Подключите этот диск, затем запустите Вельтарин снова."},
    {Text::startup_disk_full, "There is no free space left on the disk where Вельтарин keeps your data.",
     "На диске, где Вельтарин хранит ваши данные, не осталось свободного места."},
    {Text::startup_disk_full_advice, "Free some space on the disk, then start Вельтарин again.",
     "Освободите место на диске, затем запустите Вельтарин снова."},
    {Text::startup_instance_not_answering, "Вельтарин is already running, but it does not answer.",
     "Вельтарин уже запущен, но не отвечает."},
    {Text::startup_instance_not_answering_advice,
     "Close the running Вельтарин, or end it in the system monitor, then start it again.",
     "Закройте запущенный Вельтарин или завершите его в системном мониторе, затем запустите снова."},
}};

// Runs at compile time only, as the condition of the static_assert below. Position i must hold the
// id whose number is i, so a swapped, repeated or left-out entry is found at the first place where
// the two differ. The array's size comes from Text::count_, so an entry too many does not compile
// at all, and one too few leaves an empty last entry, which this check refuses.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (static_cast<std::size_t>(kTexts[i].id) != i || kTexts[i].en.empty() || kTexts[i].ru.empty()) return false;
  return true;
}
// Tr depends on this: without it, a new enum value put in the middle and its text added at the end
// would shift the texts between them, and callers would show the wrong sentence with no error.
// When it fails, put the new entry at the same place in the table as in the enum.
static_assert(InEnumOrder(), "every text has both languages, in the order of the enum");

}  // namespace

// Picks Russian for the language "ru" with or without a region or other subtags, and English for
// whatever else comes, an empty tag included. "ru", "RU", "ru-RU" and "ru_RU.UTF-8" give Russian;
// "en-US", "r" and "rus" give English. Only the tag passed in counts, so a caller with a list of
// languages has to choose which one to ask about.
Language ShellLanguage(std::string_view engine_language) {
  // The length is tested first, since a view's operator[] does no range check. Setting bit 0x20
  // turns an ASCII capital into its small letter ('R', 0x52, becomes 'r', 0x72), which compares
  // without regard to case and without the C locale having a say.
  const bool russian = engine_language.size() >= 2 && (engine_language[0] | 0x20) == 'r' &&
                       (engine_language[1] | 0x20) == 'u' &&
                       (engine_language.size() == 2 || engine_language[2] == '-' || engine_language[2] == '_');
  return russian ? Language::ru : Language::en;
}

// Returns a view of a string literal, which lives as long as the program, so callers may keep it
// without a copy. Placeholders come back unfilled: retry_countdown still reads "Trying again in
// {seconds} s", which RenderShellPage relies on to let the page do the counting.
std::string_view Tr(Text id, Language language) {
  // A direct index with no range check: the id must be one of the texts, and Text::count_, the
  // size of the table, is already one past its end.
  const Entry& e = kTexts[static_cast<std::size_t>(id)];
  return language == Language::ru ? e.ru : e.en;
}

// Looks the text up and fills it in one step: find_matches in English with {"count", "12"} gives
// "Matches: 12". Keys are written without braces. The result is an owned string, unlike the view
// the other Tr returns, so the values need to live only until the call returns. A key the text
// does not have is ignored, and a placeholder with no key stays as it is.
std::string Tr(Text id, Language language,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // The two-argument Tr returns a view and does no filling, so this does not call itself. Values
  // go in unescaped; a caller that puts the result into HTML has to escape it, as RenderShellPage
  // does with its texts.
  return FillPlaceholders(Tr(id, language), values);
}

// Copies the text from left to right and puts a value in place of each {name} that matches a key.
// Braces that match no key are copied as they stand, so a template may hold braces of its own,
// such as those of style rules or scripts, without any escape for them. With {"received", "3 MB"}
// and {"total", "10 MB"}, "{received} of {total}" becomes "3 MB of 10 MB". Key comparison is
// exact: case and spaces count.
std::string FillPlaceholders(std::string_view text,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  // A first guess only; the string grows by itself when the values are longer than the
  // placeholders they replace.
  out.reserve(text.size());
  // The loop has no step of its own, because the two ways through the body advance differently:
  // past the whole placeholder after a match, by one character otherwise. Any new branch must move
  // i forward too, or the loop never ends.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      // Finds the nearest closing brace, so a name never contains "}". It may contain "{": in
      // "{{host}" the first try reads the name "{host", which matches nothing, and the second
      // brace then gets its own try and is filled.
      const std::size_t close = text.find('}', i);
      // With no closing brace in the rest of the text, this brace can start no placeholder and is
      // copied like an ordinary character.
      if (close != std::string_view::npos) {
        // The name without its braces: for "{host}" at i = 0, close is 5 and the view takes 4
        // characters from position 1. For "{}" it is empty.
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool found = false;
        // A linear search, enough for the short lists callers pass. If a key is given twice, the
        // first one wins.
        for (const auto& [key, value] : values)
          if (key == name) {
            // The value goes straight to the output and is never scanned again. A value that
            // itself contains "{title}", say from an address, is therefore shown as written, and
            // the "{seconds}" inside the countdown text survives the filling of the page.
            out += value;
            found = true;
            break;
          }
        // Asks whether the key was there, not whether its value has any text: a key with an empty
        // value removes the placeholder, as happens to {retry_in} when the shell does not try
        // again by itself.
        if (found) {
          // Goes on behind the closing brace, so neither brace nor the name reaches the output.
          i = close + 1;
          continue;
        }
      }
    }
    // Reached for ordinary characters and for a brace that began no known placeholder. Only that
    // one character is copied, not the text up to the closing brace, so a placeholder nested in
    // foreign braces is still found: in "a{b:{url}}" the outer brace is copied and {url} is
    // filled. Working by bytes does no harm to the Russian texts, since in UTF-8 no byte of a
    // multi-byte character equals "{" or "}".
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace shell
