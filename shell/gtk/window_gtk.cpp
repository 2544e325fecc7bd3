/*
 * Builds a GTK window around one WebKit view and turns the NativeWindow calls into GTK, GDK and
 * WebKit calls. Create makes the web context, window, content manager and view, hooks up the
 * reports to the delegate and starts the first load last. When GTK destroys the window, OnDestroy
 * cuts the view off from the delegate, nulls window_ and view_ and then reports OnClosed. The
 * object itself can outlive its widgets, so nearly every method first tests one of these two
 * pointers and otherwise does nothing or returns an empty value. Sizes and positions leave here in
 * physical pixels, though GTK counts in logical ones.
 */
#include "shell/gtk/window_gtk.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include "shell/core/bridge.h"
#include "shell/core/startup_trace.h"
#include "shell/gtk/asset_scheme_gtk.h"
#include "shell/gtk/backend_gtk.h"
#include "shell/gtk/bridge_gtk.h"
#include "shell/gtk/script_close_gtk.h"
#include "shell/gtk/close_gtk.h"
#include "shell/gtk/dialogs_gtk.h"
#include "shell/gtk/downloads_gtk.h"
#include "shell/gtk/keys_gtk.h"
#include "shell/gtk/load_reports_gtk.h"
#include "shell/gtk/network_gtk.h"
#include "shell/gtk/new_window_gtk.h"
#include "shell/gtk/page_process_gtk.h"
#include "shell/gtk/permissions_gtk.h"
#include "shell/gtk/placement_gtk.h"
#include "shell/gtk/startup_trace_gtk.h"
#include "shell/gtk/view_delegate_gtk.h"
#include "shell/gtk/web_context_gtk.h"

// Record fields with no meaning on Linux, ignored on purpose:
//   preventOverflow (every window's size is fitted to its monitor's work area anyway; a position given is
//   kept), transparent, contentProtected,
//   windowClassname (the class comes from the program name), titleBarStyle, trafficLightPosition,
//   hiddenTitle, acceptFirstMouse, tabbingIdentifier, shadow, windowEffects, maximizable and
//   minimizable (GTK has no per-window switch; reported back as given), browserExtensionsEnabled,
//   backgroundThrottling, allowLinkPreview, disableInputAccessoryView, dataStoreIdentifier,
//   scrollBarStyle, activityName, createdByActivityName, requestedBySceneIdentifier,
//   generalAutofillEnabled, dragDropEnabled (WebKitGTK has no shell-side drop handling to switch).

namespace shell::gtk {
namespace {

// Marks a GTK window as one of the shell's, pointing to its GtkNativeWindow.
constexpr char kNativeWindowKey[] = "veltarin-native-window";

// GDK wants channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. The divisor is a double
// because an integer division would turn everything below 255 into 0.
GdkRGBA ToRgba(const Color& c) {
  return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

}  // namespace

// live_delegate_ is a shared cell holding the same pointer as delegate_. Tokens of PageWaits keep
// the cell alive, not the window, and see the null that Detach writes into it.
GtkNativeWindow::GtkNativeWindow(ViewDelegate* delegate, ViewOptions options)
    : delegate_(delegate), live_delegate_(std::make_shared<ViewDelegate*>(delegate)), options_(std::move(options)) {}

// Reports the wait at once and its end when the last copy of the token is dropped.
std::shared_ptr<void> GtkNativeWindow::PageWaits(PageWait question) {
  if (!*live_delegate_) return nullptr;
  (*live_delegate_)->OnPageWaiting(question, true);
  // A shared_ptr made from null with a deleter still runs that deleter, so the token needs no
  // object behind it. It also compares equal to null, so a holder cannot test it to learn whether
  // a wait is on.
  return std::shared_ptr<void>(nullptr, [live = live_delegate_, question](void*) {
    if (*live) (*live)->OnPageWaiting(question, false);
  });
}

Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::Create(const WindowConfig& r, const ViewOptions& options,
                                                                 const Icon& icon, ViewDelegate* delegate) {
  // From here an early return destroys self, which works at any stage because the destructor skips
  // a window or view not made yet.
  std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(delegate, options));

  auto context = CreateWebContext(options);
  if (!context) return context.error();
  // The scheme belongs to the context, so it has to be known there before the load at the end asks
  // for a page.
  RegisterAssetScheme(context->get(), options.asset_scheme);
  TraceStartup("web-context");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return MakeError("failed to create window");
  self->window_ = window;
  GtkWindow* w = GTK_WINDOW(window);
  // OpenWindows finds the shell's windows by this entry. It is a bare pointer, so both OnDestroy
  // and the destructor clear it.
  g_object_set_data(G_OBJECT(window), kNativeWindowKey, self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkNativeWindow::OnDestroy), self.get());

  gtk_window_set_title(w, r.title.c_str());
  PlaceNewWindow(w, r);
  gtk_window_set_resizable(w, r.resizable);
  gtk_window_set_deletable(w, r.closable);
  gtk_window_set_decorated(w, r.decorations);
  gtk_window_set_keep_above(w, r.alwaysOnTop);
  gtk_window_set_keep_below(w, r.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(w, r.skipTaskbar);
  gtk_window_set_skip_pager_hint(w, r.skipTaskbar);
  gtk_window_set_focus_on_map(w, r.focus);
  gtk_window_set_accept_focus(w, r.focusable);
  if (r.visibleOnAllWorkspaces) gtk_window_stick(w);
  // This is a setting of the whole process, not of this window: the last window created with a
  // theme decides for all of them, and CurrentTheme reads the same setting.
  if (r.theme)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *r.theme == Theme::dark, nullptr);
  self->maximizable_ = r.maximizable;
  self->minimizable_ = r.minimizable;

  // An icon with a zero side is left out. The row stride is four bytes per pixel, so an icon 32
  // wide has rows of 128 bytes.
  if (icon.width && icon.height) {
    // The pixels are static data, so the pixbuf may reference them without a copy.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                 static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(w, pixbuf);
    // The window took its own reference to the icon, so ours is given back.
    g_object_unref(pixbuf);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge and the script-close hook work on the content manager, so they are in place before
  // a view uses it and before any page loads.
  InstallBridge(content, options, self.get());
  HearScriptClose(content, options, self.get());
  self->view_ = CreateView(context->get(), content, options);
  // The view holds its own reference to the content manager from its construction.
  g_object_unref(content);
  TraceStartup("view");
  TraceWindowStartup(window, self->view_);
  // Set before the report hooks below, which are given the view but not the delegate. Detach sets
  // it back to null.
  SetViewDelegate(self->view_, delegate);
  ReportLoads(self->view_);
  ReportPageProcess(self->view_);
  RouteNewWindowRequests(self->view_, delegate);
  AttachPermissions(*self, context->get());
  AttachScriptDialogs(*self);
  AttachFileChooser(*self);
  AttachSignIn(*self);
  AttachMenuLabels(*self);
  if (options.background) {
    const GdkRGBA rgba = ToRgba(*options.background);
    webkit_web_view_set_background_color(self->view_, &rgba);
  }
  // Wrap puts the view into the area that also holds the bars, and the window gets that area as
  // its child. The loading indicator is then placed in the same area.
  gtk_container_add(GTK_CONTAINER(window), self->bars_.Wrap(GTK_WIDGET(self->view_)));
  self->loading_ = std::make_unique<LoadingIndicator>(self->bars_.over_top());
  KeepDownloads(*self);
  AttachKeys(*self);
  RouteCloseRequests(self.get());
  ReportNetwork(self->view_);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<GtkNativeWindow*>(data)->delegate_->OnFocusGained();
                     // FALSE lets GTK's own focus handling run after the report.
                     return FALSE;
                   }),
                   self.get());

  // Asked for before the window is shown, so that it comes up in this state and does not change
  // visibly afterwards.
  if (r.maximized) gtk_window_maximize(w);
  if (r.fullscreen) gtk_window_fullscreen(w);
  // Showing a window does not show its children, so the view is shown on its own, also when the
  // window stays hidden for now.
  gtk_widget_show(GTK_WIDGET(self->view_));
  if (r.visible) gtk_widget_show(window);

  // Last on purpose: every handler is connected by now, so no event of the first load is missed.
  webkit_web_view_load_uri(self->view_, options.url.c_str());
  TraceStartup("load");
  return self;
}

// Dropping the object closes a window still open, but silently: the "destroy" handler is
// disconnected before gtk_widget_destroy, so OnClosed is not called. Destroy is the way that
// reports it.
GtkNativeWindow::~GtkNativeWindow() {
  Detach();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_set_data(G_OBJECT(window_), kNativeWindowKey, nullptr);
    gtk_widget_destroy(window_);
  }
}

// Runs from OnDestroy and again from the destructor, so it must stand being called twice; the
// second time view_ is already null.
void GtkNativeWindow::Detach() {
  *live_delegate_ = nullptr;
  UninstallBridge(view_, this);
  if (!view_) return;
  // Matches on the data pointer, so it removes the view's handlers that were connected with this
  // object as their data.
  g_signal_handlers_disconnect_by_data(view_, this);
  SetViewDelegate(view_, nullptr);
}

// The pointers are nulled before OnClosed, so a delegate that calls back into the window finds it
// closed. Nothing of self is touched after that call.
void GtkNativeWindow::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->Detach();
  g_object_set_data(G_OBJECT(self->window_), kNativeWindowKey, nullptr);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->delegate_->OnClosed();
}

void GtkNativeWindow::PostToShim(std::string_view text) {
  // Text for a window already gone is dropped without an error.
  if (!view_) return;
  const std::string script = Bridge::ReceiveScript(text);
  // Does not wait for the script and asks for no result. A null world name means the page's own
  // world, used when bridge_world is empty; otherwise the script runs in the named isolated world.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      options_.bridge_world.empty() ? nullptr : options_.bridge_world.c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

std::string GtkNativeWindow::CurrentUrl() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

void GtkNativeWindow::Navigate(std::string_view url) {
  // The copy gives the C call a terminated string, which a string_view does not promise.
  if (view_) webkit_web_view_load_uri(view_, std::string(url).c_str());
}

// The history items behind the current page, the nearest first.
static std::vector<WebKitBackForwardListItem*> BackItems(WebKitWebView* view) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
  std::vector<WebKitBackForwardListItem*> out;
  const guint length = webkit_back_forward_list_get_length(list);
  // Negative positions lie behind the current page, which is 0. The length counts the whole list,
  // forward items too, so it is only an upper bound: with A, B, C and B current it is 3, -1 gives
  // A, -2 gives null and the loop ends with one item.
  for (guint i = 1; i <= length; ++i) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, -static_cast<gint>(i));
    if (!item) break;
    out.push_back(item);
  }
  return out;
}

std::vector<std::string> GtkNativeWindow::BackHistory() const {
  std::vector<std::string> urls;
  if (!view_) return urls;
  for (auto* item : BackItems(view_)) {
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    // An item without an address still takes its place, so that entry i is always the page
    // GoBack(i + 1) goes to.
    urls.emplace_back(uri ? uri : "");
  }
  return urls;
}

void GtkNativeWindow::GoBack(int steps) {
  if (!view_ || steps < 1) return;
  const auto items = BackItems(view_);
  // One step is items[0]. More steps than there are items do nothing rather than going to the
  // oldest page: with two items, 3 is ignored.
  if (static_cast<std::size_t>(steps) <= items.size())
    webkit_web_view_go_to_back_forward_list_item(view_, items[static_cast<std::size_t>(steps) - 1]);
}

void GtkNativeWindow::ShowBar(BarSlot slot, Bar bar) {
  if (window_) bars_.Show(slot, std::move(bar));
}

bool GtkNativeWindow::PagesSandboxed() const {
  // Read from the context, so windows sharing one get the same answer.
  return webkit_web_context_get_sandbox_enabled(webkit_web_view_get_context(view_));
}

void GtkNativeWindow::RemoveBar(BarSlot slot) {
  if (window_) bars_.Remove(slot);
}

void GtkNativeWindow::ShowShellPage(std::string_view html, std::string_view url) {
  // The namespace is needed because the method hides the free function of the same name; without
  // it the name would find the method itself.
  if (view_) gtk::ShowShellPage(view_, html, url);
}

void GtkNativeWindow::RunShellPageScript(std::string_view script) {
  // The page's own world: the shell's page has no bridge to speak of.
  if (view_)
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkNativeWindow::TerminateContentProcess() {
  if (view_) webkit_web_view_terminate_web_process(view_);
}

void GtkNativeWindow::ShowLoading(const LoadingState& state) {
  // loading_ outlives the widgets it was placed in, so view_ tells whether there is still
  // something to show it on.
  if (view_) loading_->Show(state);
}

void GtkNativeWindow::Close() {
  // Goes through delete-event like a click on the frame's close button.
  if (!window_) return;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the event's window, so one is taken here for it to drop.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
  event->any.send_event = TRUE;
  // Handled before this returns. Unless a delete-event handler stops it, GTK destroys the window,
  // so window_ may be null afterwards.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void GtkNativeWindow::AskPageToClose() {
  if (view_) gtk::AskPageToClose(view_);
}

void GtkNativeWindow::UnloadPage() {
  if (!window_) return;
  // The window leaves the screen at once while the page unloads. It is only hidden, so window_
  // stays set until it is destroyed.
  gtk_widget_hide(window_);
  if (view_) gtk::UnloadPage(view_);
}

// OnDestroy runs inside gtk_widget_destroy and nulls window_, so a second call returns at the
// first test.
void GtkNativeWindow::Destroy(bool stop_page) {
  if (!window_) return;
  // A page still busy in its handlers would keep its content process running after the shell's
  // end; its storage is kept by the network process, which outlives it.
  if (stop_page && view_) webkit_web_view_terminate_web_process(view_);
  gtk_widget_destroy(window_);  // "destroy" reports OnClosed
}

std::vector<GtkNativeWindow*> GtkNativeWindow::OpenWindows() {
  std::vector<GtkNativeWindow*> out;
  // The list also holds toplevels such as dialogs and menus, which lack the key and are skipped.
  // Only the list is ours to free, not the windows in it.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next)
    if (auto* native = static_cast<GtkNativeWindow*>(g_object_get_data(G_OBJECT(l->data), kNativeWindowKey)))
      out.push_back(native);
  g_list_free(toplevels);
  return out;
}

void GtkNativeWindow::Present(const Handover& handover) {
  if (!window_) return;
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // A compositor gives the focus for the launcher's token only; GTK would make up one of its
    // own for a focus request without it, which focus-stealing prevention may well refuse. GDK
    // activates with the token at the next focus request and lets it go: it is spent once.
    const std::string& token =
        handover.activation_token.empty() ? handover.startup_id : handover.activation_token;
    // With neither a token nor a startup id there is nothing to ask for the focus with, so the
    // window is only made visible.
    if (token.empty()) {
      gtk_widget_show(window_);
      return;
    }
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    // Not gtk_window_present: its show of a window already shown attaches GDK's staging buffer
    // again, and a window that was on a hidden workspace comes back blank.
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // A window not yet realized or hidden has to be shown first, and there the full present is
    // right; it spends the token set above.
    if (!gdk || !gtk_widget_get_visible(window_)) {
      gtk_window_present(GTK_WINDOW(window_));
      return;
    }
    gdk_window_focus(gdk, GDK_CURRENT_TIME);
    return;
  }
  if (!handover.startup_id.empty()) {
    // Carries the launch's time, so the window manager lets the window take the focus.
    gtk_window_set_startup_id(GTK_WINDOW(window_), handover.startup_id.c_str());
    gtk_window_present(GTK_WINDOW(window_));
    return;
  }
  // Without one, the X server's current time: a present with no time at all may be refused the
  // focus by the window manager.
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Only an X11 window can be asked for the server's time; without one the time stays
  // GDK_CURRENT_TIME.
  if (gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
}

void GtkNativeWindow::SetMaximized(bool maximized) {
  if (!window_) return;
  // Only a request to the window manager, so IsMaximized may still give the old answer right after
  // it.
  if (maximized) gtk_window_maximize(GTK_WINDOW(window_));
  else gtk_window_unmaximize(GTK_WINDOW(window_));
}

GdkWindowState GtkNativeWindow::State() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  // Before the window is realized there is no GDK window and no flag is set, so the queries built
  // on this answer false.
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

std::string GtkNativeWindow::Title() const {
  const char* title = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return title ? title : "";
}

double GtkNativeWindow::ScaleFactor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1; }

PhysicalSize GtkNativeWindow::InnerSize() const {
  if (!window_) return {};
  // The scale is a whole number. A window of 800 by 600 at scale 2 is reported as 1600 by 1200.
  const int scale = gtk_widget_get_scale_factor(window_);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
}

PhysicalSize GtkNativeWindow::OuterSize() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  // Without a GDK window there is no frame to measure, so the inner size stands in.
  if (!gdk) return InnerSize();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const int scale = gtk_widget_get_scale_factor(window_);
  return {static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)};
}

PhysicalPosition GtkNativeWindow::InnerPosition() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk) return {};
  int x = 0, y = 0;
  // The origin of the content in root window coordinates; OuterPosition takes the corner of the
  // frame around it instead.
  gdk_window_get_origin(gdk, &x, &y);
  const int scale = gtk_widget_get_scale_factor(window_);
  return {x * scale, y * scale};
}

PhysicalPosition GtkNativeWindow::OuterPosition() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk) return {};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const int scale = gtk_widget_get_scale_factor(window_);
  return {frame.x * scale, frame.y * scale};
}

bool GtkNativeWindow::IsFullscreen() const { return State() & GDK_WINDOW_STATE_FULLSCREEN; }
bool GtkNativeWindow::IsMinimized() const { return State() & GDK_WINDOW_STATE_ICONIFIED; }
bool GtkNativeWindow::IsMaximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }
bool GtkNativeWindow::IsFocused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
bool GtkNativeWindow::IsDecorated() const { return window_ && gtk_window_get_decorated(GTK_WINDOW(window_)); }
bool GtkNativeWindow::IsResizable() const { return window_ && gtk_window_get_resizable(GTK_WINDOW(window_)); }
bool GtkNativeWindow::IsClosable() const { return window_ && gtk_window_get_deletable(GTK_WINDOW(window_)); }
bool GtkNativeWindow::IsVisible() const { return window_ && gtk_widget_get_visible(window_); }
bool GtkNativeWindow::IsEnabled() const { return window_ && gtk_widget_get_sensitive(window_); }
// Comes from the window state GDK was told of, not from what was requested in Create.
bool GtkNativeWindow::IsAlwaysOnTop() const { return State() & GDK_WINDOW_STATE_ABOVE; }

Theme GtkNativeWindow::CurrentTheme() const {
  gboolean dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
               nullptr);
  // Dark is either the preference or a theme that is dark by name, such as "Adwaita-dark". The
  // name is a copy made by g_object_get, hence the g_free, which accepts null.
  if (name && g_str_has_suffix(name, "-dark")) dark = TRUE;
  g_free(name);
  return dark ? Theme::dark : Theme::light;
}

std::optional<Monitor> GtkNativeWindow::CurrentMonitor() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(gdk);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (!monitor) return std::nullopt;
  const int n = gdk_display_get_n_monitors(display);
  // GDK monitors carry no number, so the index is found by comparing pointers: the second of three
  // gives 1. It stays 0 if none matches.
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (gdk_display_get_monitor(display, i) == monitor) index = i;
  return ToMonitor(monitor, index);
}

}  // namespace shell::gtk
