/*
 * Implements the machine clock, time zone and locale calls on POSIX. LocalTimeOf reloads TZ before
 * each conversion, so a changed zone applies at once. The 24-hour check and the day, month and
 * AM/PM names come from a private LC_TIME locale object, so the process-wide locale is never
 * changed. Names are read only when the locale's code set is UTF-8; otherwise the English names
 * stay. The user's language comes from the environment.
 */
#include "storage/clock_os.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "textutil/codepage.h"
#include "textutil/date_picture.h"
#include "textutil/utf8.h"

namespace pelko::os {

namespace {

// The user's time locale, without touching the process-wide locale.
class TimeLocale {
public:
    // newlocale with "" takes LC_TIME from the environment (LC_ALL, LC_TIME, LANG). It yields a
    // null handle on failure, and Item then answers "" instead of calling nl_langinfo_l.
    TimeLocale() : loc_(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {}
    ~TimeLocale() {
        if (loc_) freelocale(loc_);
    }
    // Copying is deleted so each locale handle is freed exactly once, by the destructor of the
    // object that made it.
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;
    // Empty when the locale is unusable.
    const char* Item(nl_item item) const { return loc_ ? nl_langinfo_l(item, loc_) : ""; }

private:
    locale_t loc_;
};

PictureNames LocaleNames() {
    PictureNames names = PictureNames::English();
    TimeLocale locale;
    std::string_view codeset = locale.Item(CODESET);
    // Under any other code set, such as "ISO-8859-1" or "ANSI_X3.4-1968", every name stays
    // English.
    if (codeset != "UTF-8") return names;  // names of other code sets are not read
    auto set = [&](Text& target, nl_item item) {
        const char* value = locale.Item(item);
        // A null or empty item leaves the English default in place. A set value goes from UTF-8
        // through UTF-16 into the program's own code page.
        if (value && *value) target = Utf16ToAnsi(Utf8ToUtf16(value));
    };
    // DAY_1 and ABDAY_1 are Sunday, so index 0 is Sunday, matching tm_wday and
    // CivilTime::dayOfWeek.
    for (int k = 0; k < 7; ++k) {
        set(names.days[static_cast<size_t>(k)], static_cast<nl_item>(DAY_1 + k));
        set(names.shortDays[static_cast<size_t>(k)], static_cast<nl_item>(ABDAY_1 + k));
    }
    for (int k = 0; k < 12; ++k) {
        set(names.months[static_cast<size_t>(k)], static_cast<nl_item>(MON_1 + k));
        set(names.shortMonths[static_cast<size_t>(k)], static_cast<nl_item>(ABMON_1 + k));
    }
    set(names.am, AM_STR);
    set(names.pm, PM_STR);
    return names;
}

}  // namespace

bool LocalTimeOf(int64_t unixSeconds, CivilTime& out) {
    time_t t = static_cast<time_t>(unixSeconds);
    // With a 32-bit time_t, an instant outside its range fails here instead of wrapping to another
    // date.
    if (static_cast<int64_t>(t) != unixSeconds) return false;
    tzset();  // a changed TZ takes effect at once
    struct tm tmv;
    if (!localtime_r(&t, &tmv)) return false;
    out.year = tmv.tm_year + 1900;
    out.month = tmv.tm_mon + 1;
    out.day = tmv.tm_mday;
    out.hour = tmv.tm_hour;
    out.minute = tmv.tm_min;
    out.second = tmv.tm_sec;
    out.dayOfWeek = tmv.tm_wday;
    return true;
}

int LocaleUses24HourClock() {
    TimeLocale locale;
    return TimeFormatIs24Hour(locale.Item(T_FMT)) ? 1 : 0;
}

Text FormatDatePicture(const CivilTime& time, const Text& picture) {
    // A picture of numbers only never builds the locale; English names are passed but go unused.
    if (!PictureUsesNames(picture, false)) return FormatDatePictureWith(time, picture, PictureNames::English());
    return FormatDatePictureWith(time, picture, LocaleNames());
}

Text FormatTimePicture(const CivilTime& time, const Text& picture, bool force24Hour) {
    if (!PictureUsesNames(picture, true))
        return FormatTimePictureWith(time, picture, force24Hour, PictureNames::English());
    return FormatTimePictureWith(time, picture, force24Hour, LocaleNames());
}

Language UserLanguage() {
    // The first of them set decides, as for any program's messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides, even when it is not Chinese. For example,
        // LC_ALL="C" with LANG="zh_CN.UTF-8" gives English, while LANG="zh_TW.UTF-8" alone gives
        // Chinese.
        if (value && *value) return std::strncmp(value, "zh", 2) == 0 ? Language::Chinese : Language::English;
    }
    return Language::English;
}

}  // namespace pelko::os
