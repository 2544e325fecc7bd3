#include "shell/gtk/load_failure_gtk.h"

#include <string>

#include "shell/gtk/window_gtk.h"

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

void LoadWatch::Attach(GtkNativeWindow& window) {
  WebKitWebView* view = window.view();
  g_signal_connect(view, "load-changed", G_CALLBACK(&LoadWatch::OnLoadChanged), &window);
  g_signal_connect(view, "load-failed", G_CALLBACK(&LoadWatch::OnLoadFailed), &window);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&LoadWatch::OnTlsErrors), &window);
  g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&LoadWatch::OnProgress), &window);
}

void LoadWatch::ShowShellPage(WebKitWebView* view, std::string_view html, std::string_view url) {
  own_ = Own::requested;
  // The page's document gets no origin of its own ("about:blank"); the view keeps `url` as its
  // address, and a failed load of it is what the page stands in for.
  webkit_web_view_load_alternate_html(view, std::string(html).c_str(), std::string(url).c_str(), nullptr);
}

void LoadWatch::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<GtkNativeWindow*>(data);
  LoadWatch& self = window->loads();
  ViewDelegate* delegate = window->delegate();
  // The engine emits a load's "finished" right after its "load-failed", and only then "started"
  // for alternate content asked for from within that handler.
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (self.own_ == Own::requested) {
        self.own_ = Own::loading;
        return;
      }
      self.own_ = Own::none;
      delegate->OnLoadStarted(window->CurrentUrl());
      // The engine raises its first estimate before it reports the start, and then nothing more
      // until the first byte arrives.
      delegate->OnLoadProgress(webkit_web_view_get_estimated_load_progress(view));
      return;
    case WEBKIT_LOAD_REDIRECTED: return;
    case WEBKIT_LOAD_COMMITTED:
      if (self.own_ != Own::loading) delegate->OnLoadCommitted();
      return;
    case WEBKIT_LOAD_FINISHED:
      if (self.own_ == Own::loading) {
        self.own_ = Own::none;
        return;
      }
      delegate->OnLoadFinished();
      return;
  }
}

gboolean LoadWatch::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* window = static_cast<GtkNativeWindow*>(data);
  // The shell's own page is left to stand or fall alone; a newer load replacing it is no news.
  if (window->loads().own_ == Own::loading) return TRUE;
  LoadFailure failure;
  failure.url = uri ? uri : "";
  failure.error = error ? TranslateLoadError(error->domain, error->code) : LoadError::other;
  failure.detail = error ? error->message : "unknown error";
  window->delegate()->OnLoadFailed(failure);
  return TRUE;  // never the engine's error page: the core shows its own, or none
}

gboolean LoadWatch::OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                gpointer data) {
  auto* window = static_cast<GtkNativeWindow*>(data);
  LoadFailure failure;
  failure.url = uri ? uri : "";
  failure.error = LoadError::certificate;
  failure.certificate = TranslateCertificateFlags(errors);
  char flags[64];
  g_snprintf(flags, sizeof flags, "the TLS certificate was refused (flags 0x%x)", static_cast<unsigned>(errors));
  failure.detail = flags;
  // Handled here, so no "load-failed" follows; no exception is ever made for the certificate.
  window->delegate()->OnLoadFailed(failure);
  return TRUE;
}

void LoadWatch::OnProgress(GObject* view, GParamSpec*, gpointer data) {
  auto* window = static_cast<GtkNativeWindow*>(data);
  if (window->loads().own_ != Own::none) return;
  window->delegate()->OnLoadProgress(webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view)));
}

}  // namespace shell::gtk
