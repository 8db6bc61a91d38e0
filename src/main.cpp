#include "agents/AgentClient.h"
#include "agents/MCPServer.h"
#include "app/CommandLineHelp.h"
#include "app/RunMode.h"
#include "platform/Display.h"
#include "platform/GuiLibrary.h"
#include "platform/GuiStartGuard.h"
#include "platform/OpenFileLimit.h"
#include "platform/QuitOnSignals.h"
#include "platform/StandardDescriptors.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define MORVANEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANEX_ADDRESS_SANITIZER 1
#endif
#endif

using namespace morvanex;

namespace {

// Runs a mode that draws through the widgets library, or says in one line why it cannot.
int runGui(int argc, char** argv, platform::GuiLibrary::Mode mode, const char* outputDirectory) {
    QString error;
    const auto entry = platform::GuiLibrary::load(error);
    if (!entry) {
        std::fprintf(stderr, "Morvanex: the widgets library could not be loaded: %s\n",
                     error.toLocal8Bit().constData());
        return 1;
    }
    platform::GuiStartGuard::arm();
    return (*entry)(argc, argv, int(mode), outputDirectory);
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QStringList argumentList(int argc, char** argv) {
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// The executable's earliest initialiser: from here until main chooses, SIGTERM and SIGINT wait.
// The agent server then catches them and ends normally; every other mode lets them through to
// their default action.
void holdTerminationSignals(int, char**, char**) {
    platform::QuitOnSignals::holdEarly();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*holdAtLoad)(int, char**,
                                                                 char**) = holdTerminationSignals;

#if MORVANEX_ADDRESS_SANITIZER
// A sanitizer build checks for leaks after every other exit handler, and when that check
// crashes it ends the process with status 1 whatever the program returned. A failing status
// ends the process here instead, before the check: status 1 beside the checker's own crash then
// always means that the program itself succeeded, and a real failure keeps its status.
void endFailingExitBeforeLeakCheck(int status, void*) {
    if (status == 0)
        return;
    std::fflush(nullptr);
    std::_Exit(status);
}
#endif

} // namespace

int main(int argc, char** argv) {
#if MORVANEX_ADDRESS_SANITIZER
    // Registered after the sanitizer's own leak check, so it runs before it.
    ::on_exit(endFailingExitBeforeLeakCheck, nullptr);
#endif
    // Before anything opens a descriptor that could take a closed standard one's number.
    platform::openMissingStandardDescriptors();
    // Before the process table sizes itself from it: a monitor keeps many files open.
    platform::raiseOpenFileLimit();
    const RunChoice choice = chooseRunMode(argumentList(argc, argv));
    if (choice.mode != RunMode::mcp)
        platform::QuitOnSignals::releaseHeld();
    switch (choice.mode) {
    case RunMode::help:
        print(stdout, helpText());
        return 0;
    case RunMode::version:
        print(stdout, versionText());
        return 0;
    case RunMode::usageError:
        print(stderr, choice.strayArgument.isEmpty() ? unknownOptionText(choice.unknownOption)
                                                     : strayArgumentText(choice.strayArgument));
        return 2;
    case RunMode::dump: {
        // The folder's name as the process received it: a name is bytes, and one that is not
        // UTF-8, decoded and encoded again, would name a look-alike folder.
        const char* folder =
            choice.outputDirectoryIndex ? argv[*choice.outputDirectoryIndex] : nullptr;
        if (folder && *folder == '\0') {
            std::fputs("Morvanex: the folder after --dump is empty; name a folder for the "
                       "renders, or leave it out for the report alone.\n",
                       stderr);
            return 2;
        }
        return runGui(argc, argv, platform::GuiLibrary::Mode::dump, folder);
    }
    case RunMode::agents: {
        QCoreApplication app(argc, argv);
        return AgentClient::runCommand(choice.agentArguments);
    }
    case RunMode::mcp:
        // From here on SIGTERM and SIGINT end the server normally, even while it is starting.
        platform::QuitOnSignals::catchEarly();
        return MCPServer::run(argc, argv);
    case RunMode::application:
        break;
    }
    platform::DisplayProbe display = platform::DisplayProbe::fromEnvironment();
    // Qt's "-platform" option wins over the environment.
    if (!choice.qtPlatform.isEmpty())
        display.qpaPlatform = choice.qtPlatform;
    if (!platform::displayAvailable(display)) {
        std::fputs("Morvanex: the menu-bar application needs a graphical session, and no X11 or "
                   "Wayland display was found.\n",
                   stderr);
        return 1;
    }
    // Qt's own default would try X11 alone, or, in a Wayland session, Wayland alone.
    if (const QByteArray platforms = platform::trayPlatforms(display); !platforms.isEmpty())
        qputenv("QT_QPA_PLATFORM", platforms);
    return runGui(argc, argv, platform::GuiLibrary::Mode::application, nullptr);
}
