/*
 * Runs two asynchronous chains on GIO. Opening a file launches its default application and reports
 * a failure to the caller. Showing a file gets the session bus, then calls the file manager, and
 * falls back to opening the folder if either step fails. Each step hands its heap-allocated state
 * to the next callback, which takes ownership on entry. Failures are also written to stderr.
 */
#include "shell/gtk/desktop_files_gtk.h"

#include <memory>

#include <gio/gio.h>

#include "shell/core/fatal.h"
#include "shell/core/lexical_path.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {
namespace {

// How long the file manager may take to answer before its folder is opened instead.
constexpr int kFileManagerTimeoutMs = 10000;

using PathPtr = std::unique_ptr<std::string>;

// Startup notification and the display for the program started, so it comes to the front.
GAppLaunchContext* DisplayLaunchContext() {
  // Without a display the context is null, which GIO accepts: the program then starts without
  // display or startup details.
  GdkDisplay* display = gdk_display_get_default();
  return display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
}

// Takes ownership of `error` and frees it, so callers must not read it afterwards. Null is allowed
// and prints "unknown error".
void Note(const std::string& what, const std::string& path, GError* error) {
  WriteStderrLine("download: " + what + " `" + path + "`: " + (error ? error->message : "unknown error"));
  if (error) g_error_free(error);
}

// Starts the default application for `path`; `done` gets the outcome and owns `data`.
void LaunchDefault(const std::string& path, GAsyncReadyCallback done, gpointer data) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  GAppLaunchContext* context = DisplayLaunchContext();
  g_app_info_launch_default_for_uri_async(uri, context, nullptr, done, data);
  if (context) g_object_unref(context);
  g_free(uri);
}

void FolderOpened(GObject*, GAsyncResult* result, gpointer data) {
  PathPtr folder(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) Note("no application opened the folder", *folder, error);
}

void OpenFolderOf(const std::string& path) {
  const std::string folder = lexical_path::Parent(path, lexical_path::Style::posix);
  LaunchDefault(folder, &FolderOpened, new std::string(folder));
}

// Keeps the path for the message and the callback for the failure until the launch has ended.
struct Opening {
  std::string path;
  std::function<void(OpenFailure)> failed;
};

void FileOpened(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
  GError* error = nullptr;
  // Success is silent: `failed` is called for failures only.
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
  // GIO says "not supported" when no application is registered for the file's type.
  const bool none = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                    g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
  // `none` is worked out before this call, which frees the error it is read from.
  Note("no application opened", opening->path, error);
  if (opening->failed) opening->failed(none ? OpenFailure::no_application : OpenFailure::failed);
}

void ItemsShown(GObject* bus, GAsyncResult* result, gpointer data) {
  PathPtr path(static_cast<std::string*>(data));
  GError* error = nullptr;
  // The reply carries nothing needed here; getting one at all means the call succeeded. An error,
  // such as no such service or the timeout, leads to the folder instead.
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
    g_variant_unref(reply);
    return;
  }
  Note("the file manager did not show", *path, error);
  OpenFolderOf(*path);
}

void BusReady(GObject*, GAsyncResult* result, gpointer data) {
  PathPtr path(static_cast<std::string*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  // Null covers two cases, no bus or a path that has no URI. In the second, `error` is still null
  // and the bus reference has to be given back.
  gchar* uri = bus ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    Note("no session bus to show", *path, error);
    if (bus) g_object_unref(bus);
    OpenFolderOf(*path);
    return;
  }
  // ShowItems takes an array of URIs, here with one entry. g_variant_new consumes the builder, so
  // it needs no clearing, and the path's ownership passes on to ItemsShown.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri);
  g_free(uri);
  // The second argument is a startup notification id; none is known here.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &ItemsShown, path.release());
  // The pending call keeps its own reference to the connection.
  g_object_unref(bus);
}

}  // namespace

void OpenWithDefaultApp(const std::string& path, std::function<void(OpenFailure)> failed) {
  LaunchDefault(path, &FileOpened, new Opening{path, std::move(failed)});
}

// Returns at once; the path is copied because the caller's string may be gone when the bus
// answers.
void ShowInFileManager(const std::string& path) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &BusReady, new std::string(path));
}

}  // namespace shell::gtk
