/*
 * Builds every text the command line prints about itself: the usage line, the full help, the
 * version, and the refusals of an unknown option or a stray word. Each text ends in a line end,
 * and each refusal is followed by the usage line, so both errors show the accepted forms.
 */
#include "app/CommandLineHelp.h"

#include "base/BuildInfo.h"

namespace morvanex {

QString usageLine() {
    return QStringLiteral(
        "Usage: morvanex [--dump [DIR] | --agents COMMAND | --mcp | --help | --version]\n");
}

// The raw string starts with a line end, which puts a blank line between the usage line and the
// option list.
QString helpText() {
    return usageLine() + QStringLiteral(R"(
Without an option, starts the tray application (needs an X11 or Wayland session).

  --dump [DIR]    print a report of live readings and exit; with DIR, also render every
                  menu-bar item, dropdown panel and settings pane as PNG files into DIR
                  (a folder whose name starts with "-" is written ./-name)
  --agents status | add <client> | remove <client>
                  report, add or remove Morvanex in the configuration of AI agent
                  applications
  --mcp           serve the Model Context Protocol on standard input and output
  -h, --help      print this help and exit
  --version       print the version and exit

Qt's own options (-platform NAME, -style NAME, -session ID, ...) are accepted too.
)");
}

QString versionText() {
    const QString version = QString::fromUtf8(BuildInfo::version);
    const QString build = QString::fromUtf8(BuildInfo::buildNumber);
    QString text = QStringLiteral("Morvanex ") + version;
    // The parentheses are added only for a non-empty build number. Otherwise the text is just
    // "Morvanex " and the version.
    if (!build.isEmpty())
        text += QStringLiteral(" (") + build + u')';
    return text + u'\n';
}

QString unknownOptionText(const QString& option) {
    return QStringLiteral("Morvanex: unknown option ") + option + u'\n' + usageLine();
}

// Only an exact, lowercase mode name adds the hint. For example, "mcp" gets "(did you mean
// --mcp?)", while "-mcp" or "h" gets none.
QString strayArgumentText(const QString& argument) {
    QString text = QStringLiteral("Morvanex: unexpected argument ") + argument;
    // A mode's name without its dashes is the likeliest slip.
    for (const char* mode : {"dump", "agents", "mcp", "help", "version"})
        if (argument == QLatin1String(mode))
            text += QStringLiteral(" (did you mean --") + argument + QStringLiteral("?)");
    return text + u'\n' + usageLine();
}

} // namespace morvanex
