// Files dragged onto the window from outside reach the page as events with their local
// paths: "file-drop:enter" {paths, position}, "file-drop:over" {position},
// "file-drop:leave" {} and "file-drop:drop" {paths, position}. Dropped files become
// readable by the page. Drags inside the page are left to the web view.
#include "platform/linux/studio.hpp"

namespace studio {

namespace {

using json = nlohmann::ordered_json;

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// True only for a drag that starts outside this application, since GTK names a source widget for
// its own, and that offers a list of URIs. Each handler asks this first and leaves other drags
// alone.
bool is_external_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  }
  return false;
}

json position(const Drop& drop) { return {{"x", drop.x}, {"y", drop.y}}; }

// Returning TRUE claims the drag for this widget. The position is stored before anything is sent,
// because the "enter" event reads it later from the shared drop state.
gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  if (!is_external_file_drag(context)) return FALSE;
  auto& studio = *static_cast<Studio*>(data);
  studio.drop.x = x;
  studio.drop.y = y;
  // The first motion of a drag only requests the data; on_data reports it as "enter". Later
  // motions send "over" directly.
  if (!studio.drop.active) {
    studio.drop.active = true;
    studio.drop.dropping = false;
    gtk_drag_get_data(widget, context, uri_list(), time);  // "enter" follows with the paths
  } else {
    deliver_event(studio, "file-drop:over", {{"position", position(studio.drop)}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK sends "drag-leave" right before "drag-drop" too, so a leave is only reported when
// no drop follows it.
void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  if (!is_external_file_drag(context)) return;
  // The idle callback runs after the drag-drop handler has had its turn and set dropping, which
  // suppresses the leave. Clearing active makes the next motion count as a new "enter".
  g_idle_add(
      [](gpointer d) -> gboolean {
        auto& studio = *static_cast<Studio*>(d);
        if (studio.drop.active && !studio.drop.dropping) {
          studio.drop.active = false;
          deliver_event(studio, "file-drop:leave", json::object());
        }
        return G_SOURCE_REMOVE;
      },
      data);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 gpointer data) {
  if (!is_external_file_drag(context)) return FALSE;
  auto& studio = *static_cast<Studio*>(data);
  // Both flags are set before the data is requested, because on_data tells a drop from a hover by
  // dropping alone.
  studio.drop = Drop{true, true, static_cast<double>(x), static_cast<double>(y)};
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

// Receives the paths for both requests, the one from the first motion and the one from the drop.
void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
             guint, guint time, gpointer data) {
  if (!is_external_file_drag(context)) return;
  // Keeps handlers that would run after this one from handling the same data again.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto& studio = *static_cast<Studio*>(data);
  json paths = json::array();
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    // A URI that names no local file, such as an https link, gives null and is left out.
    if (path == nullptr) continue;
    paths.push_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  // Hovering grants no access: the page learns the paths, but they become readable only on a drop.
  if (!studio.drop.dropping) {
    deliver_event(studio, "file-drop:enter",
                  {{"paths", paths}, {"position", position(studio.drop)}});
    return;
  }
  // Granted before the event goes out, so the page can read the files as soon as it hears of them.
  for (const auto& path : paths) studio.scope->allow_file(path.get<std::string>());
  deliver_event(studio, "file-drop:drop", {{"paths", paths}, {"position", position(studio.drop)}});
  studio.drop = Drop{};
  // Reports success to the drag source and, with FALSE, does not ask it to delete the originals.
  gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace

// Sends the "enter" and "drop" pair for given paths without a GTK drag, at position 0, 0 and with
// the same grants as a real drop.
void deliver_file_drop(Studio& studio, const std::vector<std::string>& paths) {
  const json at = {{"x", 0}, {"y", 0}};
  deliver_event(studio, "file-drop:enter", {{"paths", paths}, {"position", at}});
  for (const auto& path : paths) studio.scope->allow_file(path);
  deliver_event(studio, "file-drop:drop", {{"paths", paths}, {"position", at}});
}

// The handlers keep the address of studio, so it must outlive the view's signals.
void install_file_drop(Studio& studio) {
  GtkWidget* view = GTK_WIDGET(studio.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &studio);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &studio);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &studio);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &studio);
}

}  // namespace studio
