#include "app/RunMode.h"

#include <QLatin1StringView>
#include <array>

namespace morvanex {
namespace {

using namespace Qt::StringLiterals;

// The options QGuiApplication, QApplication and the X11 platform take from the command line
// (Qt 6), without their leading dash; Qt accepts each with one dash or two. Those in the first
// list take the next element as their value.
constexpr std::array qtOptionsWithValue{
    "platform"_L1,
    "platformpluginpath"_L1,
    "platformtheme"_L1,
    "plugin"_L1,
    "qwindowgeometry"_L1,
    "qwindowtitle"_L1,
    "qwindowicon"_L1,
    "session"_L1,
    "style"_L1,
    "stylesheet"_L1,
    "display"_L1,
    "geometry"_L1,
    "title"_L1,
    "icon"_L1,
    "name"_L1,
};
constexpr std::array qtFlags{"reverse"_L1, "testability"_L1, "widgetcount"_L1,
                             "sync"_L1,    "nograb"_L1,      "dograb"_L1};
// Options whose value is joined to them by "=".
constexpr std::array qtJoinedOptions{"style="_L1, "stylesheet="_L1, "qmljsdebugger="_L1};

enum class OptionKind { ours, qtFlag, qtWithValue, unknown };

// What `argument` (which starts with "-") is.
OptionKind optionKind(const QString& argument) {
    for (const QLatin1StringView ours :
         {"--dump"_L1, "--agents"_L1, "--mcp"_L1, "--help"_L1, "-h"_L1, "--version"_L1}) {
        if (argument == ours)
            return OptionKind::ours;
    }
    // "-name" or "--name"; a lone "-" or "--" names nothing.
    const QStringView name = QStringView(argument).mid(argument.startsWith("--"_L1) ? 2 : 1);
    if (name.isEmpty())
        return OptionKind::unknown;
    for (const QLatin1StringView option : qtOptionsWithValue) {
        if (name == option)
            return OptionKind::qtWithValue;
    }
    for (const QLatin1StringView flag : qtFlags) {
        if (name == flag)
            return OptionKind::qtFlag;
    }
    for (const QLatin1StringView joined : qtJoinedOptions) {
        if (name.startsWith(joined))
            return OptionKind::qtFlag;
    }
    return OptionKind::unknown;
}

bool isOption(const QString& argument) {
    return argument.startsWith(u'-');
}

} // namespace

RunChoice chooseRunMode(const QStringList& arguments) {
    RunChoice choice;
    const qsizetype dumpAt = arguments.indexOf("--dump"_L1);
    const qsizetype agentsAt = arguments.indexOf("--agents"_L1);
    const qsizetype folderAt = dumpAt >= 0 ? dumpAt + 1 : -1;
    const bool hasFolder =
        folderAt > 0 && folderAt < arguments.size() && !isOption(arguments.at(folderAt));

    // Options first, from the left: the first that decides ends the scan.
    bool agentCommand = false; // the words from here on are the agent command's
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == "--agents"_L1) {
            if (dumpAt < 0)
                break; // the rest is the agent command's
            agentCommand = true;
        }
        if (hasFolder && i == folderAt)
            continue;
        if (!isOption(argument)) {
            if (agentCommand)
                continue;
            choice.mode = RunMode::usageError;
            choice.strayArgument = argument;
            return choice;
        }
        switch (optionKind(argument)) {
        case OptionKind::ours:
            if (argument == "--help"_L1 || argument == "-h"_L1) {
                choice.mode = RunMode::help;
                return choice;
            }
            if (argument == "--version"_L1) {
                choice.mode = RunMode::version;
                return choice;
            }
            break;
        case OptionKind::qtWithValue:
            // Its value, whatever it looks like. Qt takes the last platform named.
            if (++i < arguments.size() && argument.endsWith("-platform"_L1))
                choice.qtPlatform = arguments.at(i);
            break;
        case OptionKind::qtFlag:
            break;
        case OptionKind::unknown:
            choice.mode = RunMode::usageError;
            choice.unknownOption = argument;
            return choice;
        }
    }

    if (dumpAt >= 0) {
        choice.mode = RunMode::dump;
        if (hasFolder) {
            choice.outputDirectory = arguments.at(folderAt);
            choice.outputDirectoryIndex = folderAt;
        }
        return choice;
    }
    if (agentsAt >= 0) {
        choice.mode = RunMode::agents;
        choice.agentArguments = arguments.mid(agentsAt + 1);
        return choice;
    }
    if (arguments.contains("--mcp"_L1))
        choice.mode = RunMode::mcp;
    return choice;
}

} // namespace morvanex
