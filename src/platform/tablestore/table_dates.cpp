// Day numbers of the table store's date fields: 1 January of year 1 is day
// 1, counted in the Gregorian calendar.
#include "platform/tablestore/tablestore.h"

namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Counts in years that start on 1 March, so the leap day is the last day of
// its year and every month before it has a fixed offset (the civil-calendar
// method of H. Hinnant's date algorithms).
int32_t DayNumber(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  int era = year / 400; // year >= 0 here, so no rounding towards zero trouble
  int yearOfEra = year - era * 400;
  int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 305; // 1 March of year 0 is day -305
}

void CivilDate(int32_t dayNumber, int &year, int &month, int &day) {
  int32_t shifted = dayNumber + 305;
  int era = shifted / 146097;
  int dayOfEra = shifted - era * 146097;
  int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

TableStatus TableDateEncode(int16_t month, int16_t day, int16_t year, int32_t *date) {
  if (date == nullptr)
    return TBL_INVALID_ARGUMENT;
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(month, year))
    return TBL_INVALID_DATE;
  *date = DayNumber(year, month, day);
  return TBL_OK;
}

TableStatus TableDateDecode(int32_t date, int16_t *month, int16_t *day, int16_t *year) {
  if (month == nullptr || day == nullptr || year == nullptr)
    return TBL_INVALID_ARGUMENT;
  if (date < 1 || date > DayNumber(kLastYear, 12, 31))
    return TBL_INVALID_DATE;
  int y = 0, m = 0, d = 0;
  CivilDate(date, y, m, d);
  *month = static_cast<int16_t>(m);
  *day = static_cast<int16_t>(d);
  *year = static_cast<int16_t>(y);
  return TBL_OK;
}
