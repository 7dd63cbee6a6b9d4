#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace velmo::shell {

// What the desktop does with a file, asked for by the user from a notice.
// Both return at once; `failed` runs later, with the reason, if the desktop
// could not do it, and never once `cancellable` is cancelled.
using DesktopFailure = std::function<void(const std::string& reason)>;

// Opens the file with its default application, through the desktop's
// launcher, as a file manager would on a double click.
void open_with_default_application(GdkDisplay* display, const std::string& path, GCancellable* cancellable,
                                   DesktopFailure failed);

// Shows the file selected in its folder: the session's file manager is asked
// (org.freedesktop.FileManager1.ShowItems); when none answers, the folder is
// opened with its default application.
void show_in_folder(GdkDisplay* display, const std::string& path, GCancellable* cancellable, DesktopFailure failed);

} // namespace velmo::shell
