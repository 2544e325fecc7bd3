/* A GTK module for the end-to-end tests, loaded into the shell with GTK_MODULES. X cannot read
 * what GTK draws, so this writes the widget tree of every top-level window, with each widget's
 * text, progress and place on the screen, as JSON to the file named by VELTARIN_WIDGET_PROBE
 * whenever it changes and nothing is sliding. The tests read it to find what to click and to
 * check what is shown; every click is still real X input. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char* probe_path;
static GString* last;

static void append_escaped(GString* out, const char* text) {
  g_string_append_c(out, '"');
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c == '"' || c == '\\') g_string_append_printf(out, "\\%c", c);
    else if (c < 0x20) g_string_append_printf(out, "\\u%04x", c);
    else g_string_append_c(out, (char)c);
  }
  g_string_append_c(out, '"');
}

typedef struct {
  GString* out;
  GtkWidget* toplevel;
  int origin_x, origin_y;
  int next_id;
  int parent;
} Walk;

static void visit(GtkWidget* widget, gpointer data);

static void describe(GtkWidget* widget, Walk* walk) {
  const int id = walk->next_id++;
  GString* out = walk->out;
  if (id > 0) g_string_append_c(out, ',');
  g_string_append_printf(out, "{\"id\":%d,\"parent\":%d,\"type\":", id, walk->parent);
  append_escaped(out, G_OBJECT_TYPE_NAME(widget));
  g_string_append(out, ",\"name\":");
  append_escaped(out, gtk_widget_get_name(widget));
  g_string_append_printf(out, ",\"mapped\":%s", gtk_widget_get_mapped(widget) ? "true" : "false");
  int x = 0, y = 0;
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  if (gtk_widget_translate_coordinates(widget, walk->toplevel, 0, 0, &x, &y))
    g_string_append_printf(out, ",\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d", walk->origin_x + x, walk->origin_y + y,
                           a.width, a.height);
  if (GTK_IS_LABEL(widget)) {
    g_string_append(out, ",\"text\":");
    append_escaped(out, gtk_label_get_text(GTK_LABEL(widget)));
  } else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
    g_string_append(out, ",\"text\":");
    append_escaped(out, gtk_button_get_label(GTK_BUTTON(widget)));
  } else if (GTK_IS_PROGRESS_BAR(widget)) {
    g_string_append_printf(out, ",\"fraction\":%.4f", gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget)));
  }
  g_string_append_c(out, '}');
  if (GTK_IS_CONTAINER(widget)) {
    const int saved = walk->parent;
    walk->parent = id;
    gtk_container_forall(GTK_CONTAINER(widget), visit, walk);
    walk->parent = saved;
  }
}

static void visit(GtkWidget* widget, gpointer data) { describe(widget, data); }

/* A revealer in mid-transition (an info bar sliding in or out) moves what is inside it: places
 * read then would be stale by the time a click lands. */
static void find_moving(GtkWidget* widget, gpointer data) {
  gboolean* moving = data;
  if (*moving) return;
  if (GTK_IS_REVEALER(widget) && gtk_widget_get_mapped(widget) &&
      gtk_revealer_get_child_revealed(GTK_REVEALER(widget)) != gtk_revealer_get_reveal_child(GTK_REVEALER(widget))) {
    *moving = TRUE;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_moving, data);
}

static gboolean snapshot(gpointer unused) {
  (void)unused;
  GList* toplevels = gtk_window_list_toplevels();
  gboolean moving = FALSE;
  for (GList* l = toplevels; l; l = l->next) find_moving(l->data, &moving);
  if (moving) { /* written once everything has come to rest */
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
  GString* out = g_string_new("{\"windows\":[");
  gboolean first = TRUE;
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* window = l->data;
    if (!gtk_widget_get_mapped(window)) continue;
    if (!first) g_string_append_c(out, ',');
    first = FALSE;
    Walk walk = {out, window, 0, 0, 0, -1};
    gdk_window_get_origin(gtk_widget_get_window(window), &walk.origin_x, &walk.origin_y);
    g_string_append(out, "{\"title\":");
    append_escaped(out, gtk_window_get_title(GTK_WINDOW(window)));
    g_string_append(out, ",\"widgets\":[");
    describe(window, &walk);
    g_string_append(out, "]}");
  }
  g_list_free(toplevels);
  g_string_append(out, "]}\n");
  if (!last || strcmp(last->str, out->str) != 0) {
    /* Replaced in one step, so a reader never sees half a file. */
    gchar* partial = g_strconcat(probe_path, ".tmp", NULL);
    if (g_file_set_contents(partial, out->str, (gssize)out->len, NULL)) rename(partial, probe_path);
    g_free(partial);
    if (last) g_string_free(last, TRUE);
    last = out;
  } else {
    g_string_free(out, TRUE);
  }
  return G_SOURCE_CONTINUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
  (void)argc;
  (void)argv;
  probe_path = g_getenv("VELTARIN_WIDGET_PROBE");
  /* Below the redraw priority: a widget just shown is laid out before its place is read. */
  if (probe_path) g_timeout_add_full(G_PRIORITY_LOW, 100, snapshot, NULL, NULL);
}
