#include "shell/gtk/downloads_gtk.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/download_names.h"
#include "shell/core/downloads.h"
#include "shell/core/fatal.h"
#include "shell/core/lexical_path.h"
#include "shell/core/os.h"
#include "shell/gtk/download_files_gtk.h"
#include "shell/gtk/download_rows_gtk.h"
#include "shell/gtk/window_gtk.h"

// Engine facts (WebKitGTK 2.50), which decide how a download is steered:
// - Downloads of a view start on its web context ("download-started"); the view is known from
//   the start. The transfer goes on, buffered, while the destination is being decided.
// - Left to itself the engine writes into the download folder under the suggested name, and
//   into the home folder when no download folder is configured.
// - With "allow-overwrite" off and an existing destination, the download fails ("File exists")
//   and the engine then deletes that file: the user's. With it on, the engine empties the
//   destination and writes there in the end. So the destination is always a file of ours.
// - The destination is given as a file URI; "failed" comes before "finished", also for a
//   cancel (WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER).
// - A body shorter than its Content-Length fails as a network error when the connection ends
//   during the download; when it ends before the response became a download, the download
//   "finishes" with the bytes it got. Hence our own count against the announced length.

namespace shell::gtk {
namespace {

class ViewDownloads;

// One download of the view, from the engine's start to its end.
struct Transfer {
  ViewDownloads* owner = nullptr;
  WebKitDownload* download = nullptr;  // a reference of our own
  std::optional<DownloadList::Id> id;  // once it has a row
  std::optional<DownloadFiles> files;
  std::optional<DownloadFailure> failure;
  std::string detail;
};

std::uint64_t ReceivedBytes(WebKitDownload* download) { return webkit_download_get_received_data_length(download); }

// The announced size; 0 when the server gave none.
std::uint64_t TotalBytes(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

// Whether the bytes on the wire are encoded (gzip and the like), so that their count is not the file's.
bool ContentEncoded(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  return encoding && g_ascii_strcasecmp(encoding, "identity") != 0;
}

// A name for a download that ends before it was given one: the last element of its address.
std::string NameFromAddress(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed) return CleanFileName("");
  gchar* path = g_uri_unescape_string(g_uri_get_path(parsed), nullptr);
  std::string name = CleanFileName(path ? path : "");
  g_free(path);
  g_uri_unref(parsed);
  return name;
}

DownloadFailure FailureOf(const GError* error) {
  if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
    if (error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) return DownloadFailure::cancelled;
    if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) return DownloadFailure::write;
  }
  return DownloadFailure::network;
}

class ViewDownloads {
 public:
  ViewDownloads(WebKitWebView* view, DownloadList& list)
      : view_(view), context_(webkit_web_view_get_context(view)), list_(list) {
    g_signal_connect(context_, "download-started", G_CALLBACK(&ViewDownloads::OnStarted), this);
    g_signal_connect(view_, "destroy", G_CALLBACK(&ViewDownloads::OnViewDestroyed), this);
  }

 private:
  // The context is shared by every view of the profile: only this view's downloads are ours.
  static void OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<ViewDownloads*>(data);
    if (webkit_download_get_web_view(download) != self->view_) return;
    auto transfer = std::make_unique<Transfer>();
    transfer->owner = self;
    transfer->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    g_signal_connect(download, "decide-destination", G_CALLBACK(&ViewDownloads::OnDecide), transfer.get());
    g_signal_connect(download, "received-data", G_CALLBACK(&ViewDownloads::OnData), transfer.get());
    g_signal_connect(download, "failed", G_CALLBACK(&ViewDownloads::OnFailed), transfer.get());
    g_signal_connect(download, "finished", G_CALLBACK(&ViewDownloads::OnFinished), transfer.get());
    self->transfers_.push_back(std::move(transfer));
  }

  static gboolean OnDecide(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    const auto folder = DownloadFolder(KnownFolderPath(KnownFolder::download), KnownFolderPath(KnownFolder::home));
    PreparedFiles prepared;
    if (folder) prepared = PrepareDownloadFiles(*folder, suggested ? suggested : "");
    else prepared.failure = DownloadFailure::folder;
    const std::string name = prepared.files ? lexical_path::FileName(prepared.files->target.path, lexical_path::Style::posix)
                                            : CleanFileName(suggested ? suggested : "");
    t->id = t->owner->list_.Start(name, [download] { webkit_download_cancel(download); });
    if (!prepared.files) {
      WriteStderrLine("download: no place for `" + name + "`: " + (folder ? prepared.detail : "no home folder"));
      t->failure = prepared.failure;
      t->detail = prepared.detail;
      webkit_download_cancel(download);
      return TRUE;
    }
    t->files = std::move(prepared.files);
    gchar* uri = g_filename_to_uri(t->files->partial.path.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
  }

  static void OnData(WebKitDownload* download, guint64, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    if (t->id) t->owner->list_.Progress(*t->id, ReceivedBytes(download), TotalBytes(download));
  }

  static void OnFailed(WebKitDownload*, GError* error, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    // Our own reason, when we stopped it, stays.
    if (!t->failure) t->failure = FailureOf(error);
  }

  static void OnFinished(WebKitDownload* download, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    DownloadList& list = t->owner->list_;
    if (!t->id) t->id = list.Start(NameFromAddress(download), nullptr);
    DownloadFileSteps steps;
    if (t->files) {
      steps.move_into_place = [t] { return MoveIntoPlace(*t->files); };
      steps.remove = [t] { RemoveDownloadFiles(*t->files); };
    }
    list.End(*t->id, TransferEnd{t->failure, ReceivedBytes(download), TotalBytes(download), ContentEncoded(download), t->detail},
             steps);
    t->owner->Drop(t);
  }

  // The window is going: what still runs is stopped and its files removed, as no row can show it.
  static void OnViewDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<ViewDownloads*>(data);
    g_signal_handlers_disconnect_by_data(self->context_, self);
    g_signal_handlers_disconnect_by_data(self->view_, self);
    while (!self->transfers_.empty()) {
      Transfer* t = self->transfers_.back().get();
      g_signal_handlers_disconnect_by_data(t->download, t);
      webkit_download_cancel(t->download);
      if (t->files) RemoveDownloadFiles(*t->files);
      if (t->id) self->list_.Fail(*t->id, DownloadFailure::cancelled);
      self->Drop(t);
    }
    delete self;
  }

  void Drop(Transfer* t) {
    g_signal_handlers_disconnect_by_data(t->download, t);
    g_object_unref(t->download);
    std::erase_if(transfers_, [t](const auto& owned) { return owned.get() == t; });
  }

  WebKitWebView* view_;
  WebKitWebContext* context_;
  DownloadList& list_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace

void KeepDownloads(GtkNativeWindow& window) {
  DownloadList* list = window.delegate()->Downloads();
  if (!list) return;
  ShowDownloadRows(window.bars().bottom(), *list);
  new ViewDownloads(window.view(), *list);  // frees itself when the view is destroyed
}

}  // namespace shell::gtk
