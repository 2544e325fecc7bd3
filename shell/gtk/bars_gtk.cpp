/*
 * Builds the widget tree around a view and keeps at most one info bar per slot in the column above
 * it. Wrap has to run first, since Show does nothing without a view. A bar leaves through Remove
 * or through its own answer, and both end in Drop, which settles where the keyboard goes. The view
 * and the bars belong to GTK; the pointers kept here are weak and turn null when their widget
 * goes.
 */
#include "shell/gtk/bars_gtk.h"

#include <memory>
#include <string>

namespace shell::gtk {
namespace {

// GObject writes null to the slot's own address when the widget goes, so the slot must stay where
// it is until Unwatch. It must hold a widget already.
void Watch(GtkWidget** slot) { g_object_add_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot)); }
void Unwatch(GtkWidget** slot) {
  if (*slot) g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot));
}

}  // namespace

// Widgets may outlive this object; without this, their end would write null into freed memory.
BarArea::~BarArea() {
  Unwatch(&view_);
  for (auto& [slot, bar] : bars_) Unwatch(&bar);
}

GtkWidget* BarArea::Wrap(GtkWidget* view) {
  view_ = view;
  Watch(&view_);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  top_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(top_), FALSE, FALSE, 0);

  // Only the view is the overlay's main child and sets its size; the two columns float over it.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  bottom_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(bottom_), GTK_ALIGN_END);
  gtk_widget_set_halign(GTK_WIDGET(bottom_), GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(bottom_));
  // Empty columns take no room and no clicks from the page below.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), GTK_WIDGET(bottom_), TRUE);
  over_top_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(over_top_), GTK_ALIGN_START);
  gtk_widget_set_halign(GTK_WIDGET(over_top_), GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(over_top_));
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), GTK_WIDGET(over_top_), TRUE);
  gtk_box_pack_start(GTK_BOX(content), overlay, TRUE, TRUE, 0);

  // Each container is shown by itself, so the view keeps whatever visibility the caller gave it.
  gtk_widget_show(GTK_WIDGET(top_));
  gtk_widget_show(GTK_WIDGET(bottom_));
  gtk_widget_show(GTK_WIDGET(over_top_));
  gtk_widget_show(overlay);
  gtk_widget_show(content);
  return content;
}

void BarArea::Show(BarSlot slot, Bar bar) {
  if (!view_) return;
  // A bar already in this slot is replaced, and its answer callback is never called.
  Remove(slot);
  GtkWidget* widget = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(widget), bar.buttons.empty() ? GTK_MESSAGE_WARNING : GTK_MESSAGE_QUESTION);
  GtkWidget* label = gtk_label_new(bar.text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(widget))), label);
  GtkWidget* focused = nullptr;
  for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
    // The button's index doubles as its response id, so answers count from 0 and stay apart from
    // GTK's own ids, which are negative.
    GtkWidget* button = gtk_info_bar_add_button(GTK_INFO_BAR(widget), bar.buttons[i].c_str(), static_cast<int>(i));
    if (bar.focus == i) focused = button;
  }

  struct Answer {
    BarArea* area;
    BarSlot slot;
    std::function<void(std::size_t)> call;
  };
  // Owned by the bar's signal; freed with the bar.
  auto* answer = new Answer{this, slot, std::move(bar.answer)};
  // Escape in the bar ("close") answers with the button that changes nothing, where there is one.
  if (bar.cancel && *bar.cancel < bar.buttons.size())
    g_signal_connect(widget, "close", G_CALLBACK(+[](GtkInfoBar* self, gpointer index) {
                       // With two buttons and `cancel` 1, Escape emits response 1 and the handler
                       // below calls the answer with 1, just as a click on the second button does.
                       gtk_info_bar_response(self, GPOINTER_TO_INT(index));
                     }),
                     GINT_TO_POINTER(static_cast<int>(*bar.cancel)));
  g_signal_connect_data(
      widget, "response",
      G_CALLBACK(+[](GtkInfoBar* self, int response, gpointer data) {
        if (response < 0) return;  // closed by other means, not an answer
        auto* a = static_cast<Answer*>(data);
        auto call = a->call;  // the bar, and `a` with it, goes first
        BarArea* area = a->area;
        // The slot is emptied before the callback runs, so the callback may show a new bar in the
        // same slot. The comparison keeps this bar from erasing another one.
        if (auto it = area->bars_.find(a->slot); it != area->bars_.end() && it->second == GTK_WIDGET(self)) {
          Unwatch(&it->second);
          area->bars_.erase(it);
        }
        area->Drop(GTK_WIDGET(self));
        if (call) call(static_cast<std::size_t>(response));
      }),
      answer, [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, static_cast<GConnectFlags>(0));

  // In slot order from the top; the find bar keeps its place below them.
  int position = 0;
  // Counts the live bars in lower slots: with two of them the new bar gets position 2, the third
  // place. Packing alone would put it last, below the find bar.
  for (const auto& [other, shown] : bars_)
    if (other < slot && shown) ++position;
  gtk_box_pack_start(top_, widget, FALSE, FALSE, 0);
  gtk_box_reorder_child(top_, widget, position);
  gtk_widget_show_all(widget);
  bars_[slot] = widget;
  // Watching the map's own element works because std::map never moves its elements when others
  // come or go. It must be unwatched before it is erased.
  Watch(&bars_[slot]);
  if (focused) gtk_widget_grab_focus(focused);
}

void BarArea::Remove(BarSlot slot) {
  auto it = bars_.find(slot);
  if (it == bars_.end()) return;
  GtkWidget* bar = it->second;
  Unwatch(&it->second);
  bars_.erase(it);
  if (bar) Drop(bar);
}

void BarArea::Drop(GtkWidget* bar) {
  // Focus is read before the bar is destroyed, because afterwards the window no longer tells who
  // had it. A widget is not its own ancestor, hence the separate test for the bar itself.
  GtkWidget* toplevel = gtk_widget_get_toplevel(bar);
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  const bool had_keyboard = focus && (focus == bar || gtk_widget_is_ancestor(focus, bar));
  gtk_widget_destroy(bar);
  // Else the keyboard would go nowhere: the page would not hear typing until clicked again.
  if (had_keyboard && view_) gtk_widget_grab_focus(view_);
}

}  // namespace shell::gtk
