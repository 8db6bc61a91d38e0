#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <cstdint>

namespace morvanex::test {

// A shell that keeps one processor busy until it is destroyed, for live tests that need a
// process beside the one they look at whose figures keep moving.
class BusyProcess {
public:
    BusyProcess() {
        process_.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), "while :; do :; done"});
        started_ = process_.waitForStarted(30000);
    }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;
    ~BusyProcess() {
        process_.kill();
        process_.waitForFinished(30000);
    }

    bool started() const { return started_; }
    std::int32_t pid() const { return std::int32_t(process_.processId()); }

    // Its processor time in clock ticks (user and system), read from its own stat record; 0 when
    // that cannot be read.
    unsigned long long ranTicks() const {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = file.readAll();
        const qsizetype nameEnd = stat.lastIndexOf(')');
        // After the name: the state is field 3, user and system time fields 14 and 15.
        const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
        if (nameEnd < 0 || fields.size() < 13)
            return 0;
        return fields[11].toULongLong() + fields[12].toULongLong();
    }

private:
    QProcess process_;
    bool started_ = false;
};

} // namespace morvanex::test
