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
  page_unavailable_title,
  page_stopped_title,
  reason_refused,
  reason_reset,
  reason_host_not_found,
  reason_network_down,
  reason_timed_out,
  reason_bad_response,
  reason_load_failed,
  reason_certificate_untrusted,
  reason_certificate_wrong_host,
  reason_certificate_expired,
  reason_certificate_not_yet_valid,
  reason_certificate_revoked,
  reason_certificate_insecure,
  reason_certificate_refused,
  reason_secure_connection_failed,
  reason_process_crashed,
  reason_process_out_of_memory,
  reason_process_ended,
  page_unresponsive,
  wait,
  reload,
  slow_service,
  reason_service_not_answering,
  reason_service_unavailable,
  retry_countdown,
  retrying_now,
  // Downloads.
  download_cancel,
  download_open,
  download_show_in_folder,
  download_progress,
  download_done,
  download_cancelled,
  download_failed_network,
  download_failed_folder,
  download_failed_no_free_name,
  download_failed_write,
  download_size_bytes,
  download_size_kb,
  download_size_mb,
  download_size_gb,
  download_close_question,
  download_close_confirm,
  download_close_keep,
  download_no_application,
  download_open_failed,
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
  permission_notifications,
  permission_geolocation,
  permission_microphone,
  permission_camera,
  permission_clipboard_read,
  permission_and,
  dialog_ok,
  dialog_cancel,
  file_chooser_title,
  file_chooser_title_multiple,
  file_chooser_open,
  file_chooser_page_files,
  file_chooser_all_files,
  auth_message,
  auth_proxy_message,
  auth_realm,
  auth_user,
  auth_password,
  auth_remember,
  auth_sign_in,
  menu_back,
  menu_forward,
  menu_stop,
  menu_reload,
  menu_open_link,
  menu_open_link_in_new_window,
  menu_download_link,
  menu_copy_link,
  menu_open_image_in_new_window,
  menu_save_image,
  menu_copy_image,
  menu_copy_image_address,
  menu_open_frame_in_new_window,
  menu_copy,
  menu_cut,
  menu_paste,
  menu_paste_as_plain_text,
  menu_delete,
  menu_select_all,
  menu_input_methods,
  menu_unicode,
  menu_insert_emoji,
  menu_no_guesses,
  menu_ignore_spelling,
  menu_learn_spelling,
  menu_ignore_grammar,
  menu_font,
  menu_bold,
  menu_italic,
  menu_underline,
  menu_outline,
  menu_open_video_in_new_window,
  menu_open_audio_in_new_window,
  menu_copy_video_address,
  menu_copy_audio_address,
  menu_media_controls,
  menu_media_loop,
  menu_video_fullscreen,
  menu_media_play,
  menu_media_pause,
  menu_media_mute,
  menu_download_video,
  menu_download_audio,
  menu_site_permissions,
  site_permissions_title,
  site_permissions_none,
  site_permissions_allowed,
  site_permissions_denied,
  site_permission_notifications,
  site_permission_geolocation,
  site_permission_microphone,
  site_permission_camera,
  site_permission_clipboard_read,
  site_permissions_reset,
  site_permissions_close,
  find_placeholder,
  find_previous,
  find_next,
  find_close,
  find_matches,
  find_not_found,
  way_back_site,
  way_back_return,
  // The profile and the disk.
  low_disk_space,
  // Pages run without the engine's sandbox: the notice and its button.
  page_sandbox_off,
  page_sandbox_off_dismiss,
  // Start-up failures.
  startup_failed_title,
  startup_failed_close,
  // No WebView2 runtime (Windows): the dialog's title, and its text with a "{link}" to the download page.
  runtime_missing_title,
  runtime_missing_text,
  startup_failed_details,
  startup_unknown,
  startup_unknown_advice,
  startup_profile_read_only,
  startup_profile_read_only_advice,
  startup_profile_no_access,
  startup_profile_no_access_advice,
  startup_profile_not_a_folder,
  startup_profile_not_a_folder_advice,
  startup_profile_of_another_user,
  startup_profile_of_another_user_advice,
  startup_profile_link_broken,
  startup_profile_link_broken_advice,
  startup_disk_full,
  startup_disk_full_advice,
  startup_instance_not_answering,
  startup_instance_not_answering_advice,

  count_  // not a text
};

// The text `id` in `language`.
std::string_view Tr(Text id, Language language);

// The text `id` in `language` with each "{name}" replaced by its value, in one pass: a value is
// never searched for placeholders itself. Unknown placeholders stay as written.
std::string Tr(Text id, Language language,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// `text` with each "{name}" replaced by its value, by the same one-pass rule as Tr.
std::string FillPlaceholders(std::string_view text,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace shell
