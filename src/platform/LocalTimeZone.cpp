#include "platform/LocalTimeZone.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QDateTime>
#include <ctime>
#include <mutex>
#include <optional>

namespace morvanex::platform {
namespace {

// Instants a year ahead, a month apart, catch a zone whose summer time differs.
constexpr int monthsChecked = 13;
constexpr qint64 monthSeconds = 30LL * 24 * 3600;

std::optional<long> cLibraryOffset(std::time_t at) {
    std::tm fields{};
    if (::localtime_r(&at, &fields) == nullptr)
        return std::nullopt;
    return fields.tm_gmtoff;
}

bool agreesWithCLibrary(const QTimeZone& zone, std::time_t from) {
    if (!zone.isValid())
        return false;
    for (int month = 0; month < monthsChecked; ++month) {
        const std::time_t at = from + month * monthSeconds;
        const auto expected = cLibraryOffset(at);
        if (!expected ||
            zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(qint64(at), Qt::UTC)) != *expected)
            return false;
    }
    return true;
}

// The name the zone database gives a zone it has no word for: the offset, "+14", "-0330".
QByteArray offsetName(long offset) {
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    QByteArray name = offset < 0 ? "-" : "+";
    name += QByteArray::number(minutes / 60).rightJustified(2, '0');
    if (minutes % 60 != 0)
        name += QByteArray::number(minutes % 60).rightJustified(2, '0');
    return name;
}

// A TZ value as the POSIX rule it is, for Qt to read. Qt takes "UTC-14" for an offset of its
// own kind, and refuses a rule whose standard time is named "UTC" or "GMT" yet is not at zero,
// so the standard time's name is replaced by its offset, quoted: "<+14>-14".
QByteArray posixRule(QByteArray value, std::time_t from) {
    if (value.startsWith(':'))
        value.remove(0, 1);
    qsizetype letters = 0;
    while (letters < value.size() && ((value[letters] >= 'A' && value[letters] <= 'Z') ||
                                      (value[letters] >= 'a' && value[letters] <= 'z')))
        ++letters;
    if (letters < 3 || letters == value.size())
        return {};
    // The standard time's offset: that of an instant in the coming year outside summer time.
    for (int month = 0; month < monthsChecked; ++month) {
        const std::time_t at = from + month * monthSeconds;
        std::tm fields{};
        if (::localtime_r(&at, &fields) != nullptr && fields.tm_isdst == 0)
            return '<' + offsetName(fields.tm_gmtoff) + '>' + value.mid(letters);
    }
    return {};
}

QTimeZone lookUp(const QByteArray& tz) {
    ::tzset();
    const std::time_t now = std::time(nullptr);
    const QTimeZone system = QTimeZone::systemTimeZone();
    if (agreesWithCLibrary(system, now))
        return system;
    const QByteArray rule = posixRule(tz, now);
    if (!rule.isEmpty()) {
        const QTimeZone posix(rule);
        if (agreesWithCLibrary(posix, now))
            return posix;
    }
    const long offset = cLibraryOffset(now).value_or(0);
    qCWarning(log::platform).nospace()
        << "The time zone " << (tz.isEmpty() ? system.id() : tz)
        << " reads differently in Qt than in the C library; local times use the C library's "
           "present offset of "
        << offset << " s";
    return QTimeZone(int(offset));
}

} // namespace

QTimeZone localTimeZone() {
    // Looked up again only when TZ or the system's zone changes: the checks cost a year of
    // conversions, and drawing asks many times a second.
    static std::mutex mutex;
    static std::optional<QByteArray> lastKey;
    static QTimeZone last;
    const QByteArray tz = qgetenv("TZ");
    const QByteArray key = tz + '\n' + QTimeZone::systemTimeZoneId();
    const std::lock_guard lock(mutex);
    if (key != lastKey) {
        last = lookUp(tz);
        lastKey = key;
    }
    return last;
}

} // namespace morvanex::platform
