// The engine alone, as the reference for the shell's download throughput: a bare WebKitGTK view
// with no handler of ours but the destination, downloading the address it is given into the
// path it is given. Prints "finished <bytes>" or "failed <reason>" and exits.
#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

const char* g_destination = nullptr;

gboolean OnDecide(WebKitDownload* download, gchar*, gpointer) {
  gchar* uri = g_filename_to_uri(g_destination, nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void OnFailed(WebKitDownload*, GError* error, gpointer) {
  std::printf("failed %s\n", error->message);
  std::fflush(stdout);
  gtk_main_quit();
}

void OnFinished(WebKitDownload* download, gpointer) {
  std::printf("finished %llu\n", static_cast<unsigned long long>(webkit_download_get_received_data_length(download)));
  std::fflush(stdout);
  gtk_main_quit();
}

void OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&OnDecide), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(&OnFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(&OnFinished), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: engine_download URL DESTINATION\n");
    return 2;
  }
  g_destination = argv[2];
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  g_signal_connect(context, "download-started", G_CALLBACK(&OnStarted), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
