// tavo-minimal-window: the floor of the first-paint measurement. The least a
// WebKitGTK window can do: one window of the application's size showing a
// static page, with the same mark as the application's first screen (a dark
// side panel), so that both are timed to the same sight.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Vardelle</title></head>"
    "<body style=\"margin:0;font:13px sans-serif;background:#f3f1ec;color:#1c1e21\">"
    "<div style=\"position:fixed;left:0;top:0;bottom:0;width:440px;box-sizing:border-box;padding:32px;"
    "background:#17191c;color:#fff\"><h1 style=\"font-size:28px\">Vardelle</h1><p>Choisir une boutique</p></div>"
    "</body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vardelle");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
