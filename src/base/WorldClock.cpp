/*
 * Formats how far a time zone's clock stands from the local one at a given instant, as a signed
 * hour label or "Same time".
 */
#include "base/WorldClock.h"

#include "base/Numbers.h"
#include "platform/LocalTimeZone.h"

#include <cmath>
#include <cstdlib>

namespace morvanex::WorldClock {

// Compares against the platform's local zone, read at each call.
QString offset(const QTimeZone& zone, const QDateTime& at) {
    return offset(zone, at, platform::localTimeZone());
}

QString offset(const QTimeZone& zone, const QDateTime& at, const QTimeZone& local) {
    const int difference = zone.offsetFromUtc(at) - local.offsetFromUtc(at);
    if (difference == 0)
        return QStringLiteral("Same time");
    // The difference is in seconds. Whole hours print without a decimal and others with one: +5:30
    // against +1:00 gives 16200 s, 4.5, "+4.5 h"; −5:00 against 0 gives "−5 h" with the minus sign
    // U+2212.
    const double hours = std::abs(difference) / 3600.0;
    const std::string number = hours == std::floor(hours)
                                   ? numbers::integerText(std::int64_t(hours))
                                   : numbers::fixed(hours, 1);
    const QString sign = difference > 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return sign + QString::fromStdString(number) + QStringLiteral(" h");
}

} // namespace morvanex::WorldClock
