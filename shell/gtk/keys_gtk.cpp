#include "shell/gtk/keys_gtk.h"

#include "shell/core/keys.h"
#include "shell/gtk/find_bar_gtk.h"
#include "shell/gtk/load_reports_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

Key KeyOfKeyval(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_r: return Key::r;
    case GDK_KEY_f: return Key::f;
    case GDK_KEY_p: return Key::p;
    case GDK_KEY_F5: return Key::f5;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return Key::left;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return Key::right;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return Key::enter;
    case GDK_KEY_Escape: return Key::escape;
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: return Key::plus;
    case GDK_KEY_minus: case GDK_KEY_KP_Subtract: return Key::minus;
    case GDK_KEY_0: case GDK_KEY_KP_0: return Key::digit0;
    default: return Key::other;
  }
}

bool IsLatinLetter(guint keyval) {
  const guint lower = gdk_keyval_to_lower(keyval);
  return lower >= GDK_KEY_a && lower <= GDK_KEY_z;
}

// Under a Cyrillic layout the key that bears "R" gives "к": a letter that is not Latin is read as
// the Latin letter its key gives in another group of the layout (most Russian users have "us"
// beside "ru"), else as the letter of a US keyboard at that place. X numbers keys as evdev
// codes plus 8.
Key KeyOf(const GdkEventKey* event) {
  const Key direct = KeyOfKeyval(event->keyval);
  if (direct != Key::other || IsLatinLetter(event->keyval)) return direct;
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (!c || !g_unichar_isalpha(c)) return Key::other;

  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  GdkKeymapKey* places = nullptr;
  guint* keyvals = nullptr;
  gint n = 0;
  Key found = Key::other;
  bool latin = false;
  if (gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &places, &keyvals, &n)) {
    for (gint i = 0; i < n && !latin; ++i)
      if (places[i].level == 0 && IsLatinLetter(keyvals[i])) {
        latin = true;
        found = KeyOfKeyval(keyvals[i]);
      }
    g_free(places);
    g_free(keyvals);
  }
  if (latin) return found;
  switch (event->hardware_keycode) {
    case 19 + 8: return Key::r;
    case 33 + 8: return Key::f;
    case 25 + 8: return Key::p;
    default: return Key::other;
  }
}

// Meta is left out: X keymaps often give it to the Alt key as well.
Modifiers ModifiersOf(guint state) {
  return {.ctrl = (state & GDK_CONTROL_MASK) != 0,
          .shift = (state & GDK_SHIFT_MASK) != 0,
          .alt = (state & GDK_MOD1_MASK) != 0,
          .super = (state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_MOD4_MASK)) != 0};
}

// The engine's print dialog runs a loop of its own until it closes, so it is not started from
// inside the key's handler; the operation holds the view meanwhile.
void Print(GtkNativeWindow& window) {
  WebKitPrintOperation* operation = webkit_print_operation_new(window.view());
  g_object_set_data(G_OBJECT(operation), "veltarin-parent", window.widget());
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) {
    auto* op = WEBKIT_PRINT_OPERATION(data);
    webkit_print_operation_run_dialog(op, GTK_WINDOW(g_object_get_data(G_OBJECT(op), "veltarin-parent")));
    return G_SOURCE_REMOVE;
  }, operation, g_object_unref);
  // The parent is only lent: a window closed before the dialog shows takes the operation's
  // idle call with it.
  g_signal_connect_object(window.widget(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer op) {
                            g_object_set_data(G_OBJECT(op), "veltarin-parent", nullptr);
                            g_idle_remove_by_data(op);
                          }),
                          operation, static_cast<GConnectFlags>(0));
}

bool Apply(GtkNativeWindow& window, ShellAction action) {
  WebKitWebView* view = window.view();
  if (!view) return false;
  switch (action) {
    case ShellAction::none: return false;
    case ShellAction::reload: ReloadView(view, false); return true;
    case ShellAction::reload_bypassing_cache: ReloadView(view, true); return true;
    case ShellAction::back: webkit_web_view_go_back(view); return true;
    case ShellAction::forward: webkit_web_view_go_forward(view); return true;
    case ShellAction::print: Print(window); return true;
    case ShellAction::open_find: OpenFindBar(window); return true;
    case ShellAction::find_next: FindNext(window, false); return true;
    case ShellAction::find_previous: FindNext(window, true); return true;
    case ShellAction::close_find: CloseFindBar(window); return true;
    case ShellAction::zoom_in:
    case ShellAction::zoom_out:
    case ShellAction::zoom_reset:
      webkit_web_view_set_zoom_level(view, ZoomLevelAfter(action, webkit_web_view_get_zoom_level(view)));
      return true;
  }
  return false;
}

// On the window, before it hands the key to the widget with the keyboard: ours never reach the
// page, the rest go on to it untouched.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& window = *static_cast<GtkNativeWindow*>(data);
  const ShellAction action =
      ActionForKey(KeyOf(event), ModifiersOf(event->state), FindBarHasFocus(window), window.options().zoom_hotkeys);
  return Apply(window, action);
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& window = *static_cast<GtkNativeWindow*>(data);
  double dx = 0, dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  else if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  else if (event->direction == GDK_SCROLL_SMOOTH) gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  return Apply(window, ActionForWheel(ModifiersOf(event->state), dy, window.options().zoom_hotkeys));
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  return Apply(*static_cast<GtkNativeWindow*>(data), ActionForButton(event->button));
}

}  // namespace

void AttachKeys(GtkNativeWindow& window) {
  g_signal_connect(window.widget(), "key-press-event", G_CALLBACK(&OnKeyPress), &window);
  g_signal_connect(window.view(), "button-press-event", G_CALLBACK(&OnButtonPress), &window);
  g_signal_connect(window.view(), "scroll-event", G_CALLBACK(&OnScroll), &window);
}

}  // namespace shell::gtk
