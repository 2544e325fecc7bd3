/*
 * Adds an action to the page's context menu and, when it is chosen, shows the remembered answers
 * in a dialog. Open allocates one ListDialog for each dialog and ties it to the dialog's "destroy"
 * signal. Fill builds the grid from what the delegate returns and gives each reset button its own
 * ResetPress; a press reports to the delegate and then runs Fill again, so the rows are read anew
 * and not edited in place.
 */
#include "shell/gtk/site_permissions_gtk.h"

#include <string>

#include "shell/gtk/dialogs_gtk.h"
#include "shell/gtk/window_gtk.h"

namespace shell::gtk {
namespace {

struct ListDialog {
  GtkNativeWindow* window;
  Language language;
  GtkWidget* rows = nullptr;  // the grid, rebuilt after each reset
};

// Declared early because OnReset calls Fill, and Fill connects OnReset.
void Fill(ListDialog& list);

// What one reset button needs when pressed. The button's signal connection owns it and deletes it
// when the button is destroyed.
struct ResetPress {
  ListDialog* list;
  std::string origin;
  PermissionKind kind;
};

void OnReset(GtkButton*, gpointer data) {
  const ResetPress press = *static_cast<ResetPress*>(data);  // the button goes with the rows it rebuilds
  if (ViewDelegate* delegate = press.list->window->delegate()) delegate->OnPermissionReset(press.origin, press.kind);
  Fill(*press.list);
}

GtkWidget* Cell(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// Replaces all rows of the grid. Without a delegate the list counts as empty, and the single
// "none" text then spans the four columns. With two entries, rows 0 and 1 are filled, each with
// kind, origin, answer and button in columns 0 to 3.
void Fill(ListDialog& list) {
  gtk_container_foreach(GTK_CONTAINER(list.rows), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); }, nullptr);
  ViewDelegate* delegate = list.window->delegate();
  const auto entries = delegate ? delegate->RememberedPermissions() : std::vector<PermissionListEntry>{};
  GtkGrid* grid = GTK_GRID(list.rows);
  if (entries.empty())
    gtk_grid_attach(grid, Cell(std::string(Tr(Text::site_permissions_none, list.language))), 0, 0, 4, 1);
  int row = 0;
  for (const PermissionListEntry& entry : entries) {
    gtk_grid_attach(grid, Cell(entry.kind_text), 0, row, 1, 1);
    gtk_grid_attach(grid, Cell(entry.origin), 1, row, 1, 1);
    gtk_grid_attach(grid, Cell(entry.answer_text), 2, row, 1, 1);
    GtkWidget* reset = gtk_button_new_with_label(std::string(Tr(Text::site_permissions_reset, list.language)).c_str());
    gtk_widget_set_name(reset, "site-permission-reset");
    g_signal_connect_data(reset, "clicked", G_CALLBACK(&OnReset), new ResetPress{&list, entry.origin, entry.kind},
                          [](gpointer data, GClosure*) { delete static_cast<ResetPress*>(data); },
                          static_cast<GConnectFlags>(0));
    gtk_grid_attach(grid, reset, 3, row, 1, 1);
    ++row;
  }
  // New widgets start hidden, and after a reset the dialog is already on screen, so the fresh rows
  // have to be shown here.
  gtk_widget_show_all(list.rows);
}

void Open(GtkNativeWindow& window, Language language) {
  GtkDialog* dialog = NewPageDialog(window);
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(Tr(Text::site_permissions_title, language)).c_str());
  GtkWidget* content = gtk_dialog_get_content_area(dialog);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  auto* list = new ListDialog{&window, language, gtk_grid_new()};
  gtk_grid_set_row_spacing(GTK_GRID(list->rows), 6);
  gtk_grid_set_column_spacing(GTK_GRID(list->rows), 18);
  gtk_box_pack_start(GTK_BOX(content), list->rows, FALSE, FALSE, 0);
  // Frees the list with its dialog. Deleting a ResetPress does not touch the list it points to, so
  // it does not matter which of them goes first.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { delete static_cast<ListDialog*>(data); }),
                   list);
  Fill(*list);
  gtk_dialog_add_button(dialog, std::string(Tr(Text::site_permissions_close, language)).c_str(), GTK_RESPONSE_CLOSE);
  gtk_widget_show_all(content);
  // Nothing is left to do on closing, since each reset took effect when its button was pressed.
  ShowDialog(dialog, [](int) {});
}

struct EntryData {
  GtkNativeWindow* window;
  Language language;
};

}  // namespace

void AddSitePermissionsEntry(GtkNativeWindow& window, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                             Language language) {
  // A null `hit` counts as the page's own menu and gets the entry.
  if (hit && (webkit_hit_test_result_context_is_link(hit) || webkit_hit_test_result_context_is_image(hit) ||
              webkit_hit_test_result_context_is_media(hit) || webkit_hit_test_result_context_is_editable(hit) ||
              webkit_hit_test_result_context_is_selection(hit)))
    return;
  GSimpleAction* action = g_simple_action_new("site-permissions", nullptr);
  g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                          const auto* entry = static_cast<EntryData*>(data);
                          Open(*entry->window, entry->language);
                        }),
                        new EntryData{&window, language},
                        [](gpointer data, GClosure*) { delete static_cast<EntryData*>(data); },
                        static_cast<GConnectFlags>(0));
  const std::string label(Tr(Text::menu_site_permissions, language));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.c_str(), nullptr));
  // The menu item keeps its own reference to the action, so the action and its EntryData live
  // until the item lets go of them.
  g_object_unref(action);
}

}  // namespace shell::gtk
