// Whether the main thread stays free at any process count. With 0, 3,000 and 10,000 extra
// sleeping processes on this machine (SleepingProcesses.h), for `--seconds` each (20 unless
// told), at one tick a second:
// - the tray: a hub started as the tray application starts it (history recorded, rules
//   evaluated) with its status items on a private bus, registered with the tests' stand-in
//   watcher, its event loop running; a timer asks to run every 20 ms and each run notes how late
//   it came. Prints the worst lateness (and the 99th percentile).
// - the agent server: `morvanex --mcp`, asked `ping` every 20 ms; prints the slowest answer
//   (and the 99th percentile).
// The row without extra processes is the baseline of the same run.
// Goal: at 10,000 extra processes, neither above 10 ms.
//
// Nothing leaves the machine: the ping goes to the loopback address and the public-address and
// weather services point at a closed local port. The bus daemon, the server and the sleeping
// processes are started and ended by this program, by their pids.
//
// Usage: tick_lateness_bench [--morvanex=PATH] [--seconds=N] [--counts=A,B,...]
// PATH defaults to the morvanex binary of the same build.

#include "LocalSources.h"
#include "SleepingProcesses.h"
#include "app/Hub.h"
#include "base/AppSettings.h"
#include "base/Config.h"
#include "base/Numbers.h"
#include "platform/UserDefaults.h"
#include "support/PrivateBus.h"
#include "support/SniWatcher.h"
#include "ui/tray/StatusItemController.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvanex;
using Steady = std::chrono::steady_clock;

namespace {

constexpr auto period = std::chrono::milliseconds(20);
constexpr double goalMs = 10;
constexpr double tickSeconds = 1;

struct Figures {
    double worstMs = 0;
    double p99Ms = 0;
    std::size_t count = 0;
};

Figures figuresOf(std::vector<double> milliseconds) {
    if (milliseconds.empty())
        return {};
    std::sort(milliseconds.begin(), milliseconds.end());
    const std::size_t rank = (milliseconds.size() - 1) * 99 / 100;
    return {milliseconds.back(), milliseconds[rank], milliseconds.size()};
}

double msSince(Steady::time_point then) {
    return std::chrono::duration<double, std::milli>(Steady::now() - then).count();
}

// The configuration both runs use: the defaults, one tick a second, the ping to the loopback
// address, no module that needs the weather service.
Config benchConfig() {
    Config config;
    config.updateInterval = tickSeconds;
    config.pingHost = QStringLiteral("127.0.0.1");
    for (ModuleConfig& module : config.modules)
        if (module.kind == ModuleKind::weather || module.kind == ModuleKind::astronomy ||
            module.kind == ModuleKind::combined)
            module.enabled = false;
    return config;
}

// The tray's composition on this machine, its event loop run for `seconds` while a timer notes
// how late each of its 20 ms runs comes.
Figures trayLateness(double seconds) {
    QTemporaryDir folder;
    test::PrivateBus bus;
    test::SniWatcher watcher(bus.connect(QStringLiteral("tick-lateness-watcher")));
    if (bus.address().isEmpty() || !watcher.start())
        std::cerr << "no private bus with a watcher: the items fall back to tray icons\n";
    AppSettings settings{platform::UserDefaults::inMemory()};
    settings.setConfig(benchConfig());
    Hub hub(settings, platform::Clock::system(),
            bench::localSources(folder.filePath(QStringLiteral("history.sqlite"))));
    hub.start(Hub::Mode::application);
    ui::StatusItemController items(hub, settings, ui::DropdownHooks{});
    items.busAddress = bus.address();
    items.rebuild();

    // A second to settle (the first readings, the items' first images), then the window.
    QEventLoop loop;
    std::vector<double> lateness;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    Steady::time_point due;
    const Steady::time_point windowStart =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::seconds(1));
    const Steady::time_point windowEnd = windowStart + std::chrono::duration_cast<Steady::duration>(
                                                           std::chrono::duration<double>(seconds));
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Steady::time_point now = Steady::now();
        if (now >= windowStart)
            lateness.push_back(std::chrono::duration<double, std::milli>(now - due).count());
        if (now >= windowEnd) {
            loop.quit();
            return;
        }
        due = now + period;
        timer.start(period);
    });
    due = Steady::now() + period;
    timer.start(period);
    loop.exec();
    return figuresOf(lateness);
}

// `morvanex --mcp` with pipes to its standard input and output; its standard error is the
// bench's.
class Server {
public:
    Server(const std::string& binary, const std::string& home) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin",
                                        "USER=bench"};
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = binary;
        std::string flag = "--mcp";
        char* argv[] = {program.data(), flag.data(), nullptr};
        if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        if (input_ >= 0)
            ::close(input_);
        int status = 0;
        if (pid_ > 0)
            ::waitpid(pid_, &status, 0);
        if (output_ >= 0)
            ::close(output_);
    }

    bool running() const { return pid_ > 0; }

    // Sends one line and waits for the reply line; false when the server is gone.
    bool exchange(const QByteArray& line) {
        const QByteArray framed = line + '\n';
        if (::write(input_, framed.constData(), std::size_t(framed.size())) != framed.size())
            return false;
        for (;;) {
            if (const qsizetype end = buffer_.indexOf('\n'); end >= 0) {
                buffer_.remove(0, end + 1);
                return true;
            }
            char chunk[65536];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0 && errno != EINTR)
                return false;
            if (n > 0)
                buffer_.append(chunk, n);
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    QByteArray buffer_;
};

// The agent server asked `ping` every 20 ms for `seconds` after its first answer and a second
// to settle; nothing when it did not answer.
std::optional<Figures> slowestPing(const std::string& binary, double seconds) {
    QTemporaryDir home;
    // Its settings, where it reads them in that home.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    AppSettings(platform::UserDefaults::standard()).setConfig(benchConfig());
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);

    Server server(binary, home.path().toStdString());
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    if (!server.running() ||
        !server.exchange(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> answers;
    const Steady::time_point end = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                       std::chrono::duration<double>(seconds));
    for (Steady::time_point next = Steady::now(); next < end; next += period) {
        std::this_thread::sleep_until(next);
        const Steady::time_point sent = Steady::now();
        if (!server.exchange(ping))
            return std::nullopt;
        answers.push_back(msSince(sent));
    }
    return figuresOf(answers);
}

int processCount() {
    int count = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        name.toInt(&numeric);
        count += numeric;
    }
    return count;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll().split(' ').mid(0, 3).join(' '));
}

std::string ms(double value) {
    return numbers::fixed(value, 1) + " ms";
}

std::string defaultBinary() {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QDir(QFileInfo(self.symLinkTarget()).path() + QStringLiteral("/.."))
        .filePath(QStringLiteral("morvanex"))
        .toStdString();
}

} // namespace

int main(int argc, char** argv) {
    std::string binary = defaultBinary();
    double seconds = 20;
    std::vector<int> counts = {0, 3000, 10000};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--morvanex="))
            binary = argument.substr(11);
        else if (argument.starts_with("--seconds="))
            seconds = std::stod(argument.substr(10));
        else if (argument.starts_with("--counts=")) {
            counts.clear();
            for (const QString& count : QString::fromStdString(argument.substr(9)).split(','))
                counts.push_back(count.toInt());
        } else {
            std::cerr << "usage: tick_lateness_bench [--morvanex=PATH] [--seconds=N] "
                         "[--counts=A,B,...]\n";
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);

    std::cout
        << "extra    procs  load (1 5 15)     tray worst  tray p99   ping slowest  ping p99\n";
    std::optional<double> lastTray;
    std::optional<double> lastPing;
    for (const int count : counts) {
        auto sleepers = std::make_unique<bench::SleepingProcesses>(count);
        if (!sleepers->ready()) {
            std::cerr << "could not start " << count << " sleeping processes\n";
            continue;
        }
        const Figures tray = trayLateness(seconds);
        const std::optional<Figures> ping = slowestPing(binary, seconds);
        const int processes = processCount();
        std::cout << std::to_string(count) << std::string(9 - std::to_string(count).size(), ' ')
                  << processes << "  " << loadAverage().toStdString() << "  " << ms(tray.worstMs)
                  << "  " << ms(tray.p99Ms) << "  "
                  << (ping ? ms(ping->worstMs) : std::string("no answer")) << "  "
                  << (ping ? ms(ping->p99Ms) : std::string()) << std::endl;
        lastTray = tray.worstMs;
        lastPing = ping ? std::optional(ping->worstMs) : std::nullopt;
        // The sleepers end with this row; their ends are not the next row's load.
        sleepers.reset();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    if (lastTray && lastPing) {
        const bool met = *lastTray <= goalMs && *lastPing <= goalMs;
        std::cout << "\ngoal at the largest count: the tray never later than " << ms(goalMs)
                  << ", every ping answered within " << ms(goalMs) << ": "
                  << (met ? "met" : "MISSED") << "\n";
    }
    return 0;
}
