#include "shell/gtk/disk_space_gtk.h"

#include "shell/gtk/bars_gtk.h"
#include "shell/gtk/window_gtk.h"

// Engine facts (WebKitGTK 2.50, libsoup 3): with the disk full, web storage and cookie writes fail
// with no error to the page or the host, only a warning on stderr; the page goes on with data that
// is gone at the next start. Hence a notice from the shell itself.

namespace shell::gtk {
namespace {

// The file system's figures for `folder`: GIO reads statvfs, "free" being what an unprivileged
// user may still write.
std::optional<DiskSpace> QueryDiskSpace(const std::string& folder) {
  GFile* file = g_file_new_for_path(folder.c_str());
  GFileInfo* info = g_file_query_filesystem_info(
      file, G_FILE_ATTRIBUTE_FILESYSTEM_FREE "," G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, nullptr, nullptr);
  g_object_unref(file);
  if (!info) return std::nullopt;
  std::optional<DiskSpace> space;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE) &&
      g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE))
    space = DiskSpace{g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE),
                      g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE)};
  g_object_unref(info);
  return space;
}

}  // namespace

DiskSpaceBar::DiskSpaceBar(GtkNativeWindow& window, Backend& backend)
    : toplevel_(gtk_widget_get_toplevel(GTK_WIDGET(window.view()))),
      column_(window.bars().top()),
      folder_(*window.options().profile_dir) {
  g_object_add_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
  g_signal_connect(toplevel_, "focus-in-event", G_CALLBACK(&DiskSpaceBar::OnFocusIn), this);
  watch_.emplace(
      backend, ShellLanguage(window.options().language), [this] { return QueryDiskSpace(folder_); },
      [this](std::optional<std::string_view> notice) { Show(notice); });
}

DiskSpaceBar::~DiskSpaceBar() {
  watch_.reset();
  if (bar_) g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  if (toplevel_) {
    g_signal_handlers_disconnect_by_data(toplevel_, this);
    g_object_remove_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
  }
}

void DiskSpaceBar::Show(std::optional<std::string_view> notice) {
  if (bar_) gtk_widget_destroy(bar_);  // clears bar_
  if (!notice || !toplevel_) return;
  bar_ = AddNoticeBar(column_, *notice);
  g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
}

gboolean DiskSpaceBar::OnFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<DiskSpaceBar*>(self)->watch_->Check();
  return FALSE;
}

void GtkNativeWindow::WatchDiskSpace(Backend& backend) {
  if (options_.ephemeral || !options_.profile_dir || !view_) return;
  disk_space_ = std::make_unique<DiskSpaceBar>(*this, backend);
}

}  // namespace shell::gtk
