#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace morvanex::platform {

// What is wrong with a volume's space at one scan, as the log says it.
struct VolumeTrouble {
    QString kind;         // the same kind again is the same state: said once ("silent", an errno)
    QString line;         // what is said
    bool warning = false; // said as a warning, else as information
};

// The log lines about volumes' space: one line per volume when its state changes, and at most
// one a minute per volume. A volume that goes back and forth (a slow share that answers one
// scan and not the next, a read that fails now and then) is said once, not at every scan; a
// change within a minute of the volume's last line is said once the minute is over, if it
// still holds then. A volume that answers is said only when a trouble was said before it.
class VolumeNotices {
public:
    static constexpr double interval = 60; // seconds

    // `monotonic` tells seconds on a clock that never jumps.
    explicit VolumeNotices(std::function<double()> monotonic);

    // At this scan the volume's space was read, or it has this trouble.
    void readable(const QString& folder);
    void troubled(const QString& folder, const VolumeTrouble& trouble);

private:
    struct Said {
        QString kind; // empty: it was said to answer again
        double at = 0;
    };

    const std::function<double()> monotonic_;
    // The last line said of each volume that has had one within the minute, or a trouble.
    QHash<QString, Said> said_;
};

} // namespace morvanex::platform
