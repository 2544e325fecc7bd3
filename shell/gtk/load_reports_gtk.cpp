#include "shell/gtk/load_reports_gtk.h"

#include <chrono>
#include <string>

#include "shell/gtk/view_delegate_gtk.h"

namespace shell::gtk {

LoadError TranslateLoadError(GQuark domain, int code) {
  if (domain == WEBKIT_NETWORK_ERROR)
    return code == WEBKIT_NETWORK_ERROR_CANCELLED ? LoadError::cancelled : LoadError::other;
  if (domain == WEBKIT_POLICY_ERROR)
    // A response that becomes a download, or that a policy decision ignored, interrupts the load.
    return code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ? LoadError::handed_off
                                                                               : LoadError::other;
  if (domain == G_RESOLVER_ERROR)
    return code == G_RESOLVER_ERROR_INTERNAL ? LoadError::other : LoadError::host_not_found;
  // TLS failures that come without a certificate to judge: a failed handshake, no TLS at all.
  if (domain == G_TLS_ERROR) return LoadError::certificate;
  // libsoup's own errors: an answer that is not readable HTTP.
  if (domain == g_quark_try_string("soup-session-error-quark")) return LoadError::bad_response;
  if (domain != G_IO_ERROR) return LoadError::other;
  // The network process hands connection failures on as GIO's own errors.
  switch (code) {
    case G_IO_ERROR_CANCELLED: return LoadError::cancelled;
    case G_IO_ERROR_CONNECTION_REFUSED: return LoadError::connection_refused;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_PARTIAL_INPUT: return LoadError::connection_reset;
    case G_IO_ERROR_TIMED_OUT: return LoadError::timed_out;
    case G_IO_ERROR_HOST_NOT_FOUND: return LoadError::host_not_found;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE: return LoadError::network_down;
    default: return LoadError::other;
  }
}

CertificateProblem TranslateCertificateFlags(GTlsCertificateFlags flags) {
  if (flags & G_TLS_CERTIFICATE_REVOKED) return CertificateProblem::revoked;
  if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA) return CertificateProblem::untrusted;
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) return CertificateProblem::wrong_host;
  if (flags & G_TLS_CERTIFICATE_EXPIRED) return CertificateProblem::expired;
  if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) return CertificateProblem::not_yet_valid;
  if (flags & G_TLS_CERTIFICATE_INSECURE) return CertificateProblem::insecure;
  return CertificateProblem::other;
}

namespace {

constexpr char kReportsKey[] = "veltarin-load-reports";

// What one view's reports keep between the engine's signals; held by the view.
struct Reports {
  // Where the shell's own page is: its load follows the end of the load it replaces.
  enum class Own { none, requested, loading } own = Own::none;
  bool awaiting_answer = false;  // a load of the page has started and had no answer yet
  bool shell_page_up = false;    // the shell's own page stands in the view
};

Reports* ReportsOf(WebKitWebView* view) { return static_cast<Reports*>(g_object_get_data(G_OBJECT(view), kReportsKey)); }

std::string CurrentUri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// The status and Retry-After of the document that just arrived, where it came over HTTP.
LoadResponse ResponseOf(WebKitWebView* view) {
  LoadResponse out;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  if (!response) return out;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return out;  // not HTTP: the local asset origin, the shell's own pages
  out.http_status = static_cast<int>(webkit_uri_response_get_status_code(response));
  if (const char* retry = soup_message_headers_get_one(headers, "Retry-After"))
    out.retry_after = ParseRetryAfter(retry, std::chrono::system_clock::now());
  return out;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<Reports*>(data);
  ViewDelegate* delegate = DelegateOf(view);
  if (!delegate) return;
  // The engine emits a load's "finished" right after its "load-failed", and only then "started"
  // for alternate content asked for from within that handler.
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (self->own == Reports::Own::requested) {
        self->own = Reports::Own::loading;
        return;
      }
      self->own = Reports::Own::none;
      self->awaiting_answer = true;
      self->shell_page_up = false;
      delegate->OnLoadStarted(CurrentUri(view));
      // The engine raises its first estimate before it reports the start, and then nothing more
      // until the first byte arrives.
      delegate->OnLoadProgress(webkit_web_view_get_estimated_load_progress(view));
      return;
    case WEBKIT_LOAD_REDIRECTED: return;
    case WEBKIT_LOAD_COMMITTED:
      // The moment the new document replaces the old one, the shell's own included; history and
      // fragment navigations within a document emit no load events at all.
      self->awaiting_answer = false;
      delegate->OnDocumentReplaced();
      if (self->own == Reports::Own::loading) {
        self->shell_page_up = true;
        return;
      }
      delegate->OnLoadCommitted(ResponseOf(view));
      return;
    case WEBKIT_LOAD_FINISHED:
      if (self->own == Reports::Own::loading) {
        self->own = Reports::Own::none;
        return;
      }
      self->awaiting_answer = false;
      delegate->OnLoadFinished();
      return;
  }
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<Reports*>(data);
  ViewDelegate* delegate = DelegateOf(view);
  // The shell's own page is left to stand or fall alone; a newer load replacing it is no news.
  if (self->own == Reports::Own::loading || !delegate) return TRUE;
  LoadFailure failure;
  failure.url = uri ? uri : "";
  failure.error = error ? TranslateLoadError(error->domain, error->code) : LoadError::other;
  failure.detail = error ? error->message : "unknown error";
  delegate->OnLoadFailed(failure);
  return TRUE;  // never the engine's error page: the core shows its own, or none
}

gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
  ViewDelegate* delegate = DelegateOf(view);
  if (!delegate) return TRUE;
  LoadFailure failure;
  failure.url = uri ? uri : "";
  failure.error = LoadError::certificate;
  failure.certificate = TranslateCertificateFlags(errors);
  char flags[64];
  g_snprintf(flags, sizeof flags, "the TLS certificate was refused (flags 0x%x)", static_cast<unsigned>(errors));
  failure.detail = flags;
  // Handled here, so no "load-failed" follows; no exception is ever made for the certificate.
  delegate->OnLoadFailed(failure);
  return TRUE;
}

void OnProgress(GObject* object, GParamSpec*, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(object);
  ViewDelegate* delegate = DelegateOf(view);
  if (static_cast<Reports*>(data)->own != Reports::Own::none || !delegate) return;
  delegate->OnLoadProgress(webkit_web_view_get_estimated_load_progress(view));
}

// The address changes as a load starts, is redirected and commits, and with history and fragment
// steps within a page.
void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  if (ViewDelegate* delegate = DelegateOf(view)) delegate->OnAddressChanged(CurrentUri(view));
}

}  // namespace

void ReportLoads(WebKitWebView* view) {
  auto* self = new Reports{};
  g_object_set_data_full(G_OBJECT(view), kReportsKey, self, [](gpointer data) { delete static_cast<Reports*>(data); });
  g_signal_connect(view, "load-changed", G_CALLBACK(&OnLoadChanged), self);
  g_signal_connect(view, "load-failed", G_CALLBACK(&OnLoadFailed), self);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&OnTlsErrors), self);
  g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&OnProgress), self);
  g_signal_connect(view, "notify::uri", G_CALLBACK(&OnUriChanged), self);
}

void ReloadView(WebKitWebView* view, bool bypass_cache) {
  const Reports* self = ReportsOf(view);
  if (self && (self->awaiting_answer || self->shell_page_up)) {
    const gchar* uri = webkit_web_view_get_uri(view);
    if (uri && *uri) {
      const std::string again = uri;  // the view's address changes as the load stops
      webkit_web_view_stop_loading(view);
      webkit_web_view_load_uri(view, again.c_str());
      return;
    }
  }
  if (bypass_cache) webkit_web_view_reload_bypass_cache(view);
  else webkit_web_view_reload(view);
}

void ShowShellPage(WebKitWebView* view, std::string_view html, std::string_view url) {
  if (Reports* self = ReportsOf(view)) self->own = Reports::Own::requested;
  // The page's document gets no origin of its own ("about:blank"); the view keeps `url` as its
  // address, and a failed load of it is what the page stands in for.
  webkit_web_view_load_alternate_html(view, std::string(html).c_str(), std::string(url).c_str(), nullptr);
}

}  // namespace shell::gtk
