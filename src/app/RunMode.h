#pragma once

#include <QStringList>
#include <optional>

namespace morvanex {

enum class RunMode { help, version, usageError, dump, agents, mcp, application };

struct RunChoice {
    RunMode mode = RunMode::application;
    std::optional<QString> outputDirectory;        // dump only: the element after "--dump"
    std::optional<qsizetype> outputDirectoryIndex; // its place in the list
    QStringList agentArguments;                    // agents only: every element after "--agents"
    QString unknownOption;                         // usageError only: the first one
    QString strayArgument; // usageError only: the first word no mode takes, when it came first
    QString qtPlatform;    // the value of Qt's "-platform" option, when given
};

// Picks the run mode from the whole argument list (element 0 included). Switches match only
// exactly; "--dump" wins over "--agents", which wins over "--mcp".
//
// Every element from 1 on that starts with "-" must be an option this program or Qt knows
// (Qt's own, such as "-platform NAME", "-style NAME" or "-session ID" from a session manager,
// with one or two dashes, their values included); what follows "--agents" belongs to the agent
// command and is not looked at here. Every other element from 1 on must be a value some option
// takes: the folder after "--dump" or the value of a Qt option; a stray word ("morvanex help")
// is refused, not taken for a start of the tray. Read from the left, the first unknown option
// or stray word makes a usage error, and "--help"/"-h" or "--version" before it answer instead.
// The element after "--dump" is its folder only when it does not start with "-": "--dump
// --help" asks for help, and "--dump -x" names an unknown option.
RunChoice chooseRunMode(const QStringList& arguments);

} // namespace morvanex
