/*
 * Turns a date or a time of day into text. DateText and TimeText work only from the values handed
 * to them, while TodayText and NowText take the console's current ones and pass them on. Numbers
 * go through Padded, which appends to the text being built, so the order of the calls is the order
 * shown.
 */
#include "doorkit/datetime.h"

#include "doorkit/console.h"

namespace doorkit {

namespace {

constexpr const char* weekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// `value` with at least `digits` digits.
void Padded(Text& text, long long value, int digits) {
  // Built apart from `text`, so that the digits can be counted before the zeros go in. The sign is
  // not counted: -5 to two digits gives "-05".
  BoundedText<24> number;
  AppendDecimal(number, value < 0 ? -value : value);
  if (value < 0) text += '-';
  for (int pad = static_cast<int>(number.size()); pad < digits; ++pad) text += '0';
  text += number.View();
}

}  // namespace

Text DateText(const LocalDate& date, DateLayout layout) {
  Text text;
  const auto numbers = [&](int first, int second, int third, int thirdDigits, char between) {
    Padded(text, first, 2);
    text += between;
    Padded(text, second, 2);
    text += between;
    Padded(text, third, thirdDigits);
  };
  switch (layout) {
    case DateLayout::iso:
      Padded(text, date.year, 4);
      text += '-';
      Padded(text, date.month, 2);
      text += '-';
      Padded(text, date.day, 2);
      break;
    // 2005 leaves 5, which is padded to "05".
    case DateLayout::usShort: numbers(date.month, date.day, date.year % 100, 2, '/'); break;
    case DateLayout::us: numbers(date.month, date.day, date.year, 4, '/'); break;
    case DateLayout::european: numbers(date.day, date.month, date.year, 4, '/'); break;
    case DateLayout::dotted: numbers(date.day, date.month, date.year, 4, '.'); break;
    case DateLayout::written:
      // Weekdays count from 0 (Sunday) but months from 1. A value out of range gives an empty name
      // instead of reading past the table.
      text += date.weekday >= 0 && date.weekday < 7 ? weekdays[date.weekday] : "";
      text += ", ";
      Padded(text, date.day, 1);
      text += ' ';
      text += date.month >= 1 && date.month <= 12 ? months[date.month - 1] : "";
      text += ' ';
      Padded(text, date.year, 4);
      break;
  }
  return text;
}

Text TodayText(DateLayout layout) { return DateText(ConsoleDate(), layout); }

Text TimeText(const TimeOfDay& time, bool seconds) {
  Text text;
  Padded(text, time.hour, 2);
  text += ':';
  Padded(text, time.minute, 2);
  if (seconds) {
    text += ':';
    Padded(text, time.second, 2);
  }
  return text;
}

Text NowText(bool seconds) { return TimeText(ConsoleTimeOfDay(), seconds); }

}  // namespace doorkit
