#pragma once

#include <QString>

namespace morvanex {

// What the command line answers about itself, each text ending in a line end.

// "Usage: morvanex [--dump [DIR] | --agents COMMAND | --mcp | --help | --version]"
QString usageLine();

// The usage and every run mode with what it does (for "--help", on standard output).
QString helpText();

// "Morvanex <version>", then " (<build>)" when the build number is known.
QString versionText();

// The line that refuses `option`, followed by the usage line (on standard error).
QString unknownOptionText(const QString& option);

// The line that refuses `argument`, a word that no option takes, followed by the usage line (on
// standard error).
QString strayArgumentText(const QString& argument);

} // namespace morvanex
