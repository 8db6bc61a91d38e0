/*
 * Answers calendar questions and writes locale-specific dates with ICU, for locales named as Qt
 * names them and zones given as identifiers. Each query builds its ICU objects afresh from three
 * helpers. icuLocale maps the Qt locale name, icuZone turns the zone bytes into an ICU zone, and
 * calendarAt joins the two into a calendar set to the instant. The formatting functions hand an
 * ICU formatter to formatWith, which gives it the zone and converts the text back to a QString.
 * Failures are logged and give fixed fallbacks, 0, false or an empty string.
 */
#include "platform/LocaleFacts.h"

#include "platform/LocalTimeZone.h"
#include "platform/Log.h"

#include <QLocale>
#include <QTimeZone>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace morvanex::platform::LocaleFacts {
namespace {

// Copies the UTF-16 code units with an explicit length, so the QString needs no terminator; an
// empty QString gives an empty UnicodeString.
icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Reverse of unicode(): QString copies length() UTF-16 units from ICU's buffer.
QString qtext(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Qt's "C" locale (a session without LANG) is ICU's POSIX English; other names carry over.
icu::Locale icuLocale(const QString& locale) {
    if (locale.isEmpty() || locale == QLatin1String("C"))
        return icu::Locale("en_US_POSIX");
    // Canonicalizes names such as "de_DE" or "sr_RS@latin" from their Latin-1 bytes.
    return icu::Locale::createCanonical(locale.toLatin1().constData());
}

// An unknown identifier gives ICU's "Etc/Unknown", which behaves as GMT: logged, then used.
// The local zone read from a POSIX rule ("<+14>-14") has no name ICU knows: its present offset
// stands for it.
icu::TimeZone* icuZone(const QByteArray& zone) {
    // Any identifier yields a zone object; an unknown one comes back with the ID "Etc/Unknown",
    // which the test below catches.
    icu::TimeZone* result = icu::TimeZone::createTimeZone(unicode(QString::fromLatin1(zone)));
    icu::UnicodeString id;
    if (result->getID(id) != icu::UnicodeString(u"Etc/Unknown"))
        return result;
    const QTimeZone local = localTimeZone();
    // Only the local zone's own identifier is rescued; other unknown names fall through to the
    // warning.
    if (local.isValid() && local.id() == zone) {
        delete result;
        // Qt gives seconds and SimpleTimeZone takes milliseconds: "<+14>-14" is 50400 s, passed as
        // 50400000 ms. That offset is fixed, so later transitions are ignored.
        const int offset = local.offsetFromUtc(QDateTime::currentDateTimeUtc());
        return new icu::SimpleTimeZone(offset * 1000, unicode(QString::fromLatin1(zone)));
    }
    qCWarning(log::platform) << "unknown time zone" << zone << "taken as GMT";
    return result;
}

// A calendar of the locale in the zone, set to `date`; nothing when ICU cannot make one.
std::unique_ptr<icu::Calendar> calendarAt(const QDateTime& date, const QString& locale,
                                          const QByteArray& zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icuZone(zone), icuLocale(locale), status));
    if (U_FAILURE(status) || !calendar) {
        qCWarning(log::platform) << "no calendar for" << locale << u_errorName(status);
        return nullptr;
    }
    // An invalid date leaves the calendar at ICU's current time; the callers that read fields
    // reject the invalid date themselves.
    if (date.isValid()) {
        calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
        if (U_FAILURE(status))
            return nullptr;
    }
    return calendar;
}

QString formatWith(icu::DateFormat& formatter, const QDateTime& date, const QByteArray& zone) {
    // The formatter adopts the zone, so each call gets a fresh one from icuZone.
    formatter.adoptTimeZone(icuZone(zone));
    icu::UnicodeString out;
    formatter.format(UDate(date.toMSecsSinceEpoch()), out);
    return qtext(out);
}

} // namespace

QString userLocale() {
    // Qt's default locale, for example "en_US", in the same form the other functions take.
    return QLocale().name();
}

int firstWeekday(const QString& locale) {
    // The first weekday depends only on the locale, so the time and the "UTC" zone are
    // placeholders. ICU's Sunday=1 numbering is returned as is.
    const auto calendar = calendarAt(QDateTime(), locale, "UTC");
    if (!calendar)
        return 1;
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    return U_SUCCESS(status) ? int(first) : 1;
}

QList<int> weekendDays(const QString& locale) {
    QList<int> days;
    const auto calendar = calendarAt(QDateTime(), locale, "UTC");
    if (!calendar)
        return {1, 7};
    // Days typed as weekend, weekend onset or weekend cease all count. A day whose type ICU fails
    // to give is left out.
    for (int day = UCAL_SUNDAY; day <= UCAL_SATURDAY; ++day) {
        UErrorCode status = U_ZERO_ERROR;
        const UCalendarWeekdayType type =
            calendar->getDayOfWeekType(UCalendarDaysOfWeek(day), status);
        if (U_SUCCESS(status) && type != UCAL_WEEKDAY)
            days.append(day);
    }
    return days;
}

bool isWeekend(const QDateTime& date, const QString& locale, const QByteArray& zone) {
    const auto calendar = calendarAt(date, locale, zone);
    // The calendar is built before the date is checked, so an invalid date is turned away here.
    if (!calendar || !date.isValid())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const int weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status))
        return false;
    // The weekday type, not isWeekend(date): a weekend that begins at noon would otherwise
    // count its day by the hour of `date`.
    const UCalendarWeekdayType type =
        calendar->getDayOfWeekType(UCalendarDaysOfWeek(weekday), status);
    return U_SUCCESS(status) && type != UCAL_WEEKDAY;
}

int weekOfYear(const QDateTime& date, const QString& locale, const QByteArray& zone) {
    const auto calendar = calendarAt(date, locale, zone);
    if (!calendar || !date.isValid())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The week number follows the locale's first weekday and minimal days.
    const int week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    return U_SUCCESS(status) ? week : 0;
}

int dayOfYear(const QDateTime& date, const QString& locale, const QByteArray& zone) {
    const auto calendar = calendarAt(date, locale, zone);
    if (!calendar || !date.isValid())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int day = calendar->get(UCAL_DAY_OF_YEAR, status);
    return U_SUCCESS(status) ? day : 0;
}

QStringList veryShortWeekdaySymbols(const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuLocale(locale), status);
    QStringList result;
    if (U_FAILURE(status)) {
        qCWarning(log::platform) << "no weekday symbols for" << locale << u_errorName(status);
        return {"S", "M", "T", "W", "T", "F", "S"};
    }
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE,
                                                          icu::DateFormatSymbols::NARROW);
    // ICU's list is indexed by its weekday numbers: entry 0 is empty, 1 is Sunday.
    for (int32_t i = UCAL_SUNDAY; i < count && i <= UCAL_SATURDAY; ++i)
        result.append(qtext(names[i]));
    return result;
}

QString format(const QDateTime& date, const QString& skeleton, const QString& locale,
               const QByteArray& zone) {
    if (!date.isValid())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status)) {
        qCWarning(log::platform) << "no date patterns for" << locale << u_errorName(status);
        return {};
    }
    // Turns the skeleton into the locale's own ordering and punctuation: "MMMMy" becomes the
    // pattern that writes "December 2026" in English.
    const icu::UnicodeString pattern = generator->getBestPattern(unicode(skeleton), status);
    if (U_FAILURE(status)) {
        qCWarning(log::platform) << "no pattern for skeleton" << skeleton << u_errorName(status);
        return {};
    }
    icu::SimpleDateFormat formatter(pattern, where, status);
    if (U_FAILURE(status))
        return {};
    return formatWith(formatter, date, zone);
}

QString formatPattern(const QDateTime& date, const QString& pattern, const QString& locale,
                      const QByteArray& zone) {
    if (!date.isValid())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // The pattern is used verbatim; only the words, such as day and month names, come from the
    // locale.
    icu::SimpleDateFormat formatter(unicode(pattern), icuLocale(locale), status);
    if (U_FAILURE(status)) {
        qCWarning(log::platform) << "unusable date pattern" << pattern << u_errorName(status);
        return {};
    }
    return formatWith(formatter, date, zone);
}

QString abbreviatedDateShortTime(const QDateTime& date, const QString& locale,
                                 const QByteArray& zone) {
    if (!date.isValid())
        return {};
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale(locale)));
    if (!formatter) {
        qCWarning(log::platform) << "no date format for" << locale;
        return {};
    }
    return formatWith(*formatter, date, zone);
}

} // namespace morvanex::platform::LocaleFacts
