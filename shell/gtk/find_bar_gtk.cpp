/*
 * Searches a window's page through WebKitGTK's find controller, from an info bar with an entry,
 * buttons and a match count. OpenFindBar builds the widgets once and hangs their state on the
 * window's widget, where the other functions look it up. Typing leads to Search, and the
 * controller's signals fill in the count later. Closing only hides the bar, so its text is still
 * there at the next opening.
 */
#include "shell/gtk/find_bar_gtk.h"

#include <string>

#include "shell/core/keys.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

constexpr char kFindBarKey[] = "veltarin-find-bar";
constexpr auto kOptions = static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

// Held by the window's widget; holds the bar and the view's find controller, so that neither is
// gone while the other still reports.
struct FindBar {
  GtkNativeWindow* window;
  Language language;
  WebKitFindController* finder;
  GtkWidget* bar;
  GtkWidget* entry;
  GtkWidget* count;

  ~FindBar() {
    // The view can keep the controller alive longer than this struct, so the handlers go while our
    // reference still holds it.
    g_signal_handlers_disconnect_by_data(finder, this);
    g_object_unref(finder);
    g_object_unref(bar);
  }
};

// Null until the bar is first made; callers take that as a closed bar.
FindBar* Get(GtkNativeWindow& window) {
  return window.widget() ? static_cast<FindBar*>(g_object_get_data(G_OBJECT(window.widget()), kFindBarKey)) : nullptr;
}

void ShowCount(FindBar* f, unsigned matches) {
  gtk_label_set_text(GTK_LABEL(f->count), FindMatchesText(matches, f->language).c_str());
}

// Marks the matches and counts them; the engine answers both later.
void Search(FindBar* f) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(f->entry));
  if (!*text) {
    // An emptied entry takes the marks off the page and shows no count, rather than a count of
    // zero.
    webkit_find_controller_search_finish(f->finder);
    gtk_label_set_text(GTK_LABEL(f->count), "");
    return;
  }
  webkit_find_controller_search(f->finder, text, kOptions, kMaxFindMatches);
  webkit_find_controller_count_matches(f->finder, text, kOptions, kMaxFindMatches);
}

GtkWidget* AddButton(GtkWidget* box, Text label, Language language, FindBar* f, void (*act)(FindBar*)) {
  GtkWidget* button = gtk_button_new_with_label(std::string(Tr(label, language)).c_str());
  // A click leaves the keyboard in the entry, so Enter and typing go on searching.
  gtk_widget_set_focus_on_click(button, FALSE);
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(act), f);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  return button;
}

// The buttons and the entry's match signals share FindNext, and with it the checks for a hidden
// bar and an empty entry.
void Next(FindBar* f) { FindNext(*f->window, false); }
void Previous(FindBar* f) { FindNext(*f->window, true); }
void Close(FindBar* f) { CloseFindBar(*f->window); }

FindBar* Make(GtkNativeWindow& window) {
  const Language language = window.options().text_language;
  GtkWidget* bar = gtk_info_bar_new();
  gtk_widget_set_name(bar, "find-bar");
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_OTHER);
  GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar));

  // The new bar's reference is floating: packing it below hands that one to the container, and the
  // one added here stays ours until the destructor.
  auto* f = new FindBar{&window, language, WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(window.view()))),
                        GTK_WIDGET(g_object_ref(bar)), gtk_search_entry_new(), gtk_label_new("")};
  gtk_widget_set_name(f->entry, "find-entry");
  gtk_entry_set_placeholder_text(GTK_ENTRY(f->entry), std::string(Tr(Text::find_placeholder, language)).c_str());
  gtk_entry_set_width_chars(GTK_ENTRY(f->entry), 30);
  gtk_box_pack_start(GTK_BOX(content), f->entry, FALSE, FALSE, 0);
  AddButton(content, Text::find_previous, language, f, &Previous);
  AddButton(content, Text::find_next, language, f, &Next);
  gtk_widget_set_name(f->count, "find-count");
  gtk_box_pack_start(GTK_BOX(content), f->count, FALSE, FALSE, 0);
  GtkWidget* close = AddButton(content, Text::find_close, language, f, &Close);
  // AddButton packs at the start; this moves the close button to the far end.
  gtk_box_set_child_packing(GTK_BOX(content), close, FALSE, FALSE, 0, GTK_PACK_END);

  // The search entry waits for a pause in typing before it reports a change.
  g_signal_connect_swapped(f->entry, "search-changed", G_CALLBACK(&Search), f);
  g_signal_connect_swapped(f->entry, "next-match", G_CALLBACK(&Next), f);
  g_signal_connect_swapped(f->entry, "previous-match", G_CALLBACK(&Previous), f);
  g_signal_connect(f->finder, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint matches, gpointer data) {
                     ShowCount(static_cast<FindBar*>(data), matches);
                   }), f);
  g_signal_connect(f->finder, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                     ShowCount(static_cast<FindBar*>(data), 0);
                   }), f);

  // A count still on its way when the window goes must not reach the label, gone with the bar.
  g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<FindBar*>(data);
                     g_signal_handlers_disconnect_by_data(self->finder, self);
                   }),
                   f);
  gtk_box_pack_end(window.bars().top(), bar, FALSE, FALSE, 0);
  // Only the content is shown: the bar itself stays hidden, so OpenFindBar sees it as not yet
  // open.
  gtk_widget_show_all(content);
  // From here the widget owns the state. Setting the key again would delete the earlier one, so
  // Make runs only when Get finds none.
  g_object_set_data_full(G_OBJECT(window.widget()), kFindBarKey, f, [](gpointer data) { delete static_cast<FindBar*>(data); });
  return f;
}

}  // namespace

void OpenFindBar(GtkNativeWindow& window) {
  if (!window.view()) return;
  FindBar* f = Get(window);
  if (!f) f = Make(window);
  // Read before showing: a reopened bar searches again for the text left in it, since closing took
  // the marks away, while one already open keeps its current match.
  const bool was_open = gtk_widget_get_visible(f->bar);
  gtk_widget_show(f->bar);
  // Focusing the entry selects its text, so typing replaces the last search.
  gtk_widget_grab_focus(f->entry);
  if (!was_open) Search(f);
}

bool FindBarHasFocus(GtkNativeWindow& window) {
  FindBar* f = Get(window);
  return f && gtk_widget_get_visible(f->bar) && gtk_widget_is_focus(f->entry);
}

void FindNext(GtkNativeWindow& window, bool backwards) {
  FindBar* f = Get(window);
  // Stepping repeats the controller's last search, and an empty entry has none to repeat.
  if (!f || !gtk_widget_get_visible(f->bar) || !*gtk_entry_get_text(GTK_ENTRY(f->entry))) return;
  if (backwards) webkit_find_controller_search_previous(f->finder);
  else webkit_find_controller_search_next(f->finder);
}

void CloseFindBar(GtkNativeWindow& window) {
  FindBar* f = Get(window);
  // A bar already closed must not pull the keyboard into the page.
  if (!f || !gtk_widget_get_visible(f->bar)) return;
  webkit_find_controller_search_finish(f->finder);
  gtk_widget_hide(f->bar);
  if (window.view()) gtk_widget_grab_focus(GTK_WIDGET(window.view()));
}

}  // namespace shell::gtk
