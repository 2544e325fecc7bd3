// The loads of a WebKitGTK view as the core sees them, and the shell's own pages shown in it.
#pragma once

#include <string_view>

#include "shell/core/backend.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {

// The error of a failed load in the core's terms.
LoadError TranslateLoadError(GQuark domain, int code);
// What the engine held against a certificate, the gravest first.
CertificateProblem TranslateCertificateFlags(GTlsCertificateFlags flags);

// Reports the loads of `view` to its delegate: each new document, the address, and the start,
// progress, commit, end and failure of each load, the shell's own pages left out.
void ReportLoads(WebKitWebView* view);

// Loads the view's page again. A load still waiting for its answer, or the shell's page, starts its
// address over: a reload would repeat what stood before, and before the first answer nothing does.
void ReloadView(WebKitWebView* view, bool bypass_cache);

// Shows `html` in `view` as the page of `url` (load_alternate_html keeps `url` as the view's
// address); its load is reported only as a new document.
void ShowShellPage(WebKitWebView* view, std::string_view html, std::string_view url);

}  // namespace shell::gtk
