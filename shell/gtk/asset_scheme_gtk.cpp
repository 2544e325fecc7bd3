#include "shell/gtk/asset_scheme_gtk.h"

#include <memory>
#include <utility>
#include <vector>

#include "shell/gtk/view_delegate_gtk.h"

namespace shell::gtk {
namespace {

void FailRequest(WebKitURISchemeRequest* request, const char* what) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, what);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnRequest(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ViewDelegate* delegate = view ? DelegateOf(view) : nullptr;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!delegate || !path) return FailRequest(request, "not found");

  // The engine gives the request's headers (2.36 and later): a script's request carries its Origin.
  std::optional<std::string_view> origin;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    if (const char* value = soup_message_headers_get_one(headers, "Origin")) origin = value;
  std::optional<AssetResponse> answer = delegate->OnAssetRequest(path, origin);
  if (!answer) return FailRequest(request, "not found");

  // The stream owns the body; nothing is copied and nothing outlives it.
  auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  // Only the content type: no security policy and no configured headers are added.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer->mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void RegisterAssetScheme(WebKitWebContext* context, const std::string& scheme) {
  // Views of one profile share their context: the first view registers the scheme for all.
  const std::string mark = "asset-scheme:" + scheme;
  if (g_object_get_data(G_OBJECT(context), mark.c_str())) return;
  g_object_set_data(G_OBJECT(context), mark.c_str(), GINT_TO_POINTER(1));
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &OnRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell::gtk
