#pragma once

#include <QByteArray>
#include <QString>

// The user's base folders as the XDG base-directory rules define them. Computed on every
// call, so a changed environment (tests) takes effect at once.
namespace morvanex::platform::xdg {

// The home folder's bytes: $HOME when it is an absolute path, else the folder the password
// database names for this user (a session started without HOME, a service, `env -i`). Empty
// when neither names one.
QByteArray homeBytes();

// The home folder; the root folder, with a warning, when nothing names one.
QString home();
QString configHome(); // $XDG_CONFIG_HOME, else ~/.config
QString dataHome();   // $XDG_DATA_HOME, else ~/.local/share
QString runtimeDir(); // $XDG_RUNTIME_DIR, else empty

} // namespace morvanex::platform::xdg
