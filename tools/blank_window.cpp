// The baseline of bench/app/startup.sh: a minimal GTK window with one WebKitGTK 4.1 view
// showing a one-line page, drivable by WebKitWebDriver like the studio ("--automation").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

// Global so that the create-web-view callback can reach it; set in main before the event loop
// starts.
WebKitWebView* view = nullptr;

// Hands the driver the view already in the window, so a session controls the visible page instead
// of opening another.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Read before gtk_init, which may remove arguments it recognises. Only the first argument
  // counts.
  const bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  // Both properties can be set only at construction, hence g_object_new.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "is-controlled-by-automation", automation, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window ends gtk_main. A close of the view destroys the window and so takes the
  // same way out.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(
      view, "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
  webkit_web_view_load_html(view, "<!doctype html><p>Quorvane</p>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
