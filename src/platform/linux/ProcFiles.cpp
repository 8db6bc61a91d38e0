#include "platform/linux/ProcFiles.h"

#include "platform/Descriptor.h"
#include "platform/Log.h"
#include "platform/NeverDestroyed.h"
#include "platform/ParseNumber.h"
#include "platform/linux/KeptFiles.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace morvanex::platform::procfiles {
namespace {

// These files put the number first and may follow it with a unit or more text.
template <typename T> std::optional<T> number(QByteArrayView text) {
    return parseInteger<T>(text, NumberText::leading);
}

// Whether a file may stay open to be read again: procfs and sysfs files make their text anew
// on every read from the start, where a file elsewhere (a configuration file, a test's fixture)
// may be replaced under its name and an open descriptor would keep reading the old one.
bool makesTextOnEveryRead(const Descriptor& file) {
    struct statfs info {};
    return ::fstatfs(file.get(), &info) == 0 &&
           (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
}

// The procfs and sysfs files read lately, kept open by path: the monitors read the same files
// on every tick, and opening one (a path walk) costs more than reading it. Read from every
// reading thread, which may still run while the process exits.
KeptFiles& keptFiles() {
    static NeverDestroyed<KeptFiles> files;
    return *files;
}

enum class From { here, start };

// The whole text, from where the file stands or from its start (a kept file, read before);
// nothing on a read error.
std::optional<QByteArray> readText(const Descriptor& file, From from) {
    QByteArray out;
    char buffer[8192];
    for (;;) {
        const ssize_t got = from == From::start
                                ? ::pread(file.get(), buffer, sizeof buffer, off_t(out.size()))
                                : ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return out;
        out.append(buffer, got);
    }
}

} // namespace

std::optional<QByteArray> read(const QString& path) {
    // A file of another thread's own (/proc/thread-self) would be another file for the next.
    const bool mayKeep = !path.contains(QLatin1String("thread-self"));
    if (mayKeep) {
        if (const auto kept = keptFiles().find(path)) {
            if (auto text = readText(kept->file, From::start))
                return text;
            // Its object went (a process that exited, a device removed): opened by its path.
            keptFiles().drop(path, kept.get());
        }
    }
    const std::uint64_t ticket = keptFiles().ticket();
    Descriptor file(::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    auto text = readText(file, From::here);
    if (text && mayKeep && keptFiles().hasRoomFor(path) && makesTextOnEveryRead(file))
        keptFiles().keep(path, std::move(file), ticket);
    return text;
}

void forgetKeptFiles(const QString& folder) {
    keptFiles().forget(folder);
}

std::optional<QByteArray> LoggedRead::read(const QString& path) {
    auto text = procfiles::read(path);
    if (text)
        failing_ = false;
    else if (!failing_.exchange(true))
        qCWarning(log::platform, "%s cannot be read: no %s until it can", qUtf8Printable(path),
                  lost_);
    return text;
}

std::optional<QByteArray> readLine(const QString& path) {
    const auto text = read(path);
    if (!text)
        return std::nullopt;
    const qsizetype end = text->indexOf('\n');
    return (end < 0 ? *text : text->left(end)).trimmed();
}

std::optional<std::int64_t> readInteger(const QString& path) {
    const auto line = readLine(path);
    if (!line)
        return std::nullopt;
    return number<std::int64_t>(*line);
}

qsizetype splitFields(QByteArrayView line, std::span<QByteArrayView> fields) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    qsizetype count = 0;
    qsizetype at = 0;
    while (at < line.size()) {
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at == line.size())
            break;
        const qsizetype start = at;
        while (at < line.size() && !blank(line[at]))
            ++at;
        if (std::size_t(count) < fields.size())
            fields[std::size_t(count)] = line.sliced(start, at - start);
        ++count;
    }
    return count;
}

QHash<QByteArray, std::uint64_t> keyValues(const QByteArray& text,
                                           std::span<const QByteArrayView> only) {
    QHash<QByteArray, std::uint64_t> values;
    values.reserve(qsizetype(only.size()));
    forEachLine(text, [&](QByteArrayView line) {
        std::array<QByteArrayView, 2> fields;
        if (splitFields(line, fields) < 2)
            return true;
        QByteArrayView key = fields[0];
        if (key.endsWith(':'))
            key.chop(1);
        if (!only.empty() && std::find(only.begin(), only.end(), key) == only.end())
            return true;
        if (const auto value = number<std::uint64_t>(fields[1]))
            values.insert(key.toByteArray(), *value);
        return true;
    });
    return values;
}

std::optional<std::set<int>> cpuList(const QByteArray& text) {
    std::set<int> cpus;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return cpus;
    for (const QByteArray& part : trimmed.split(',')) {
        const qsizetype dash = part.indexOf('-');
        const auto first = number<int>(dash < 0 ? part : part.left(dash));
        const auto last = dash < 0 ? first : number<int>(part.mid(dash + 1));
        if (!first || !last || *first < 0 || *last < *first || *last - *first > 65536)
            return std::nullopt;
        for (int cpu = *first; cpu <= *last; ++cpu)
            cpus.insert(cpu);
    }
    return cpus;
}

} // namespace morvanex::platform::procfiles
