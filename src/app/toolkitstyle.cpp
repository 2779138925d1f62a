// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkitstyle.h"
#include <gtk/gtk.h>

// Tight tool bar buttons, so the eleven pictures fit the default width.
void ApplyToolkitStyle() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "toolbar { padding: 1px; }"
                                    "toolbar button { padding: 2px; min-width: 0; min-height: 0; }"
                                    "toolbar separator { margin-left: 3px; margin-right: 3px; }",
                                    -1, nullptr);
    if (GdkScreen* screen = gdk_screen_get_default())
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so only the one from
    // gtk_css_provider_new is given up here.
    g_object_unref(css);
}
