/*
 * Mirrors the download list as GTK rows and carries button presses back to it or to the desktop.
 * The list announces a changed id; the code then reads that row afresh from the list, builds its
 * widgets on first sight and updates them in place. Nothing about a download is kept here except
 * the buttons last drawn. Everything hangs on the frame widget: its destruction detaches the
 * observer and frees the object, so the list must outlive the frame.
 */
#include "shell/gtk/download_rows_gtk.h"

#include <map>
#include <memory>
#include <string>

#include "shell/gtk/desktop_files_gtk.h"

namespace shell::gtk {
namespace {

// Where the rows' frame keeps its Rows, for answers that arrive after a press.
constexpr char kRowsKey[] = "veltarin-download-rows";

// The pointers are borrowed: the widgets belong to the row's box and die with it, so an entry must
// not be used once its row is destroyed.
struct RowWidgets {
  GtkWidget* row = nullptr;
  GtkLabel* name = nullptr;
  GtkProgressBar* bar = nullptr;
  GtkLabel* status = nullptr;
  GtkWidget* buttons = nullptr;
  std::vector<std::pair<DownloadAction, std::string>> shown_buttons;
};

class Rows {
 public:
  Rows(GtkBox* column, DownloadList& list) : list_(list) {
    // An event box: the pointer over the rows holds them on screen.
    frame_ = gtk_event_box_new();
    gtk_widget_set_name(frame_, "downloads");
    g_object_set_data(G_OBJECT(frame_), kRowsKey, this);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame_), GTK_STYLE_CLASS_BACKGROUND);
    gtk_widget_add_events(frame_, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(box_), 6);
    gtk_container_add(GTK_CONTAINER(frame_), box_);
    // The box is shown now but the frame stays hidden until the first Changed, so an empty strip
    // never covers the view.
    gtk_widget_show(box_);
    gtk_box_pack_end(column, frame_, FALSE, FALSE, 0);
    g_signal_connect(frame_, "enter-notify-event", G_CALLBACK(&Rows::OnCrossing), this);
    g_signal_connect(frame_, "leave-notify-event", G_CALLBACK(&Rows::OnCrossing), this);
    g_signal_connect(frame_, "destroy", G_CALLBACK(&Rows::OnDestroyed), this);
    // Both callbacks hold a bare `this`; OnDestroyed takes them back before the object is freed.
    list_.SetObserver([this](DownloadList::Id id) { Changed(id); }, [this] { Cleared(); });
  }

 private:
  void Changed(DownloadList::Id id) {
    const auto row = list_.Row(id);
    if (!row) return;
    // A new id gets an empty entry and Build fills it; a known id finds its widgets again, so
    // repeated progress never adds a second row.
    auto [it, added] = rows_.try_emplace(id);
    RowWidgets& w = it->second;
    if (added) Build(w);
    gtk_label_set_text(w.name, row->name.c_str());
    gtk_label_set_text(w.status, row->status.c_str());
    GtkStyleContext* status_style = gtk_widget_get_style_context(GTK_WIDGET(w.status));
    if (row->state == DownloadRow::State::failed) gtk_style_context_add_class(status_style, GTK_STYLE_CLASS_ERROR);
    else gtk_style_context_remove_class(status_style, GTK_STYLE_CLASS_ERROR);
    const bool running = row->state == DownloadRow::State::running;
    // Set on each change, since Build's show_all leaves the bar visible even for a row that is not
    // running.
    gtk_widget_set_visible(GTK_WIDGET(w.bar), running);
    if (running && row->fraction) gtk_progress_bar_set_fraction(w.bar, *row->fraction);
    else if (running) gtk_progress_bar_pulse(w.bar);  // the size is unknown: show motion, not a share
    // Rebuilding only on a difference keeps the buttons alive through progress updates; otherwise
    // one could vanish between mouse press and release and the click would be lost.
    if (w.shown_buttons != row->buttons) SetButtons(id, w, row->buttons);
    gtk_widget_show(frame_);
  }

  void Cleared() {
    for (auto& [id, w] : rows_) gtk_widget_destroy(w.row);
    rows_.clear();
    gtk_widget_hide(frame_);
  }

  void Build(RowWidgets& w) {
    w.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_name(w.row, "download-row");
    w.name = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_set_name(GTK_WIDGET(w.name), "download-name");
    gtk_label_set_ellipsize(w.name, PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(w.name, 0);
    gtk_widget_set_hexpand(GTK_WIDGET(w.name), TRUE);
    w.bar = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_widget_set_name(GTK_WIDGET(w.bar), "download-progress");
    gtk_widget_set_size_request(GTK_WIDGET(w.bar), 200, -1);
    gtk_widget_set_valign(GTK_WIDGET(w.bar), GTK_ALIGN_CENTER);
    // Each pulse moves the block by 0.05 of the bar, about 10 of the requested 200 pixels.
    gtk_progress_bar_set_pulse_step(w.bar, 0.05);
    w.status = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_set_name(GTK_WIDGET(w.status), "download-status");
    w.buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(w.row), GTK_WIDGET(w.name), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(w.row), GTK_WIDGET(w.bar), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(w.row), GTK_WIDGET(w.status), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(w.row), w.buttons, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box_), w.row, FALSE, FALSE, 0);
    gtk_widget_show_all(w.row);
  }

  // Each button has its own copy on the heap, freed by the signal closure when the button goes.
  struct Press {
    Rows* rows;
    DownloadList::Id id;
    DownloadAction action;
  };

  void SetButtons(DownloadList::Id id, RowWidgets& w, const std::vector<std::pair<DownloadAction, std::string>>& buttons) {
    gtk_container_foreach(GTK_CONTAINER(w.buttons), [](GtkWidget* b, gpointer) { gtk_widget_destroy(b); }, nullptr);
    for (const auto& [action, label] : buttons) {
      GtkWidget* button = gtk_button_new_with_label(label.c_str());
      g_signal_connect_data(button, "clicked", G_CALLBACK(&Rows::OnPressed), new Press{this, id, action},
                            [](gpointer data, GClosure*) { delete static_cast<Press*>(data); },
                            static_cast<GConnectFlags>(0));
      gtk_box_pack_start(GTK_BOX(w.buttons), button, FALSE, FALSE, 0);
      gtk_widget_show(button);
    }
    w.shown_buttons = buttons;
  }

  static void OnPressed(GtkButton*, gpointer data) {
    const Press press = *static_cast<Press*>(data);  // the button may go with the row it changes
    DownloadList& list = press.rows->list_;
    // Read again at the press, since the list may have dropped the row after the button was drawn.
    const auto row = list.Row(press.id);
    if (!row) return;
    switch (press.action) {
      case DownloadAction::cancel: list.Cancel(press.id); break;
      case DownloadAction::open: {
        // The answer comes later: the row, and the window, may be gone by then.
        auto* frame = new GWeakRef;
        g_weak_ref_init(frame, press.rows->frame_);
        // The weak reference lives on the heap because GLib records its address, and is shared so
        // that the callback can be copied; the last copy clears it before freeing it.
        OpenWithDefaultApp(row->path, [frame = std::shared_ptr<GWeakRef>(frame, [](GWeakRef* r) {
                                         g_weak_ref_clear(r);
                                         delete r;
                                       }),
                                       id = press.id](OpenFailure failure) {
          GObject* alive = static_cast<GObject*>(g_weak_ref_get(frame.get()));
          if (!alive) return;
          // A destroyed frame can still be referenced elsewhere, so being alive is not enough:
          // OnDestroyed empties the key, and a null here means the Rows is gone.
          if (auto* rows = static_cast<Rows*>(g_object_get_data(alive, kRowsKey))) rows->list_.OpenFailed(id, failure);
          g_object_unref(alive);
        });
        break;
      }
      case DownloadAction::show_in_folder: ShowInFileManager(row->path); break;
    }
  }

  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    // Moving onto a button inside the rows leaves the box only in name.
    if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    static_cast<Rows*>(data)->list_.Hold(event->type == GDK_ENTER_NOTIFY);
    return FALSE;
  }

  // Key and observer are cleared before the delete, so neither a late answer nor a list change can
  // reach freed memory. The row widgets need no work here, as they go with the frame.
  static void OnDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Rows*>(data);
    g_object_set_data(G_OBJECT(self->frame_), kRowsKey, nullptr);
    self->list_.SetObserver({}, {});
    delete self;
  }

  DownloadList& list_;
  GtkWidget* frame_ = nullptr;
  GtkWidget* box_ = nullptr;
  // Entries stay until Cleared empties the whole map; no single row is taken out.
  std::map<DownloadList::Id, RowWidgets> rows_;
};

}  // namespace

void ShowDownloadRows(GtkBox* column, DownloadList& list) {
  new Rows(column, list);  // frees itself with its widgets
}

}  // namespace shell::gtk
