/*
 * Converts between ISO 8601 text and a microsecond count since 1970. Parsing reads the text once
 * from left to right through a cursor, gives up at the first mismatch, and checks calendar and
 * clock ranges only after the whole text has been consumed. Milliseconds go through Qt's date
 * types, while the finer microseconds are carried beside them and joined on at the end.
 */
#include "app/common/time/date_time.h"

#include <QTimeZone>

namespace velmora::common {
namespace {

// Rounds down where C++ division truncates towards zero: -1500 / 1000 gives -1 with a remainder,
// the signs differ, so the result becomes -2. b must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A cursor over the text, which it holds by reference, so the string must outlive it. A failed
// digits() leaves the cursor after the digits it did read; callers give up then.
class Scanner {
 public:
  explicit Scanner(const QString& s) : s_(s) {}
  bool atEnd() const { return i_ >= s_.size(); }
  QChar peek() const { return atEnd() ? QChar() : s_[i_]; }
  bool accept(QChar c) {
    if (peek() == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Exactly n ASCII digits.
  bool digits(int n, int& out) {
    out = 0;
    for (int k = 0; k < n; ++k) {
      QChar c = peek();
      if (c < u'0' || c > u'9') return false;
      out = out * 10 + (c.unicode() - u'0');
      ++i_;
    }
    return true;
  }
  bool isDigit() const {
    QChar c = peek();
    return c >= u'0' && c <= u'9';
  }

 private:
  const QString& s_;
  qsizetype i_ = 0;
};

}  // namespace

std::optional<DateTime> DateTime::parseIso8601(const QString& text, NoZone noZone) {
  Scanner in(text);
  int year, month, day;
  if (!in.digits(4, year)) return std::nullopt;
  const bool dashedDate = in.accept(u'-');
  if (!in.digits(2, month)) return std::nullopt;
  if (dashedDate && !in.accept(u'-')) return std::nullopt;
  if (!in.digits(2, day)) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  int64_t fractionMicros = 0;
  if (in.accept(u'T') || in.accept(u't') || in.accept(u' ')) {
    if (!in.digits(2, hour)) return std::nullopt;
    const bool colon = in.accept(u':');
    if (colon || in.isDigit()) {
      if (!in.digits(2, minute)) return std::nullopt;
      const bool colon2 = colon ? in.accept(u':') : false;
      // The separators must agree: 12:30:45 and 123045 pass, 12:3045 is refused below.
      if ((colon && colon2) || (!colon && in.isDigit())) {
        if (!in.digits(2, second)) return std::nullopt;
        if (in.accept(u'.') || in.accept(u',')) {
          if (!in.isDigit()) return std::nullopt;
          int place = 0;
          while (in.isDigit()) {
            int d;
            in.digits(1, d);
            // Digits after the sixth are read but dropped; shorter fractions are padded below, so
            // .5 becomes 5 and then 500000.
            if (place < 6) fractionMicros = fractionMicros * 10 + d;
            ++place;
          }
          for (; place < 6; ++place) fractionMicros *= 10;
        }
      } else if (colon && !colon2 && in.isDigit()) {
        return std::nullopt;
      }
    }
  }

  std::optional<int> offsetSeconds;
  if (in.accept(u'Z') || in.accept(u'z')) {
    offsetSeconds = 0;
  } else if (in.peek() == u'+' || in.peek() == u'-') {
    const int sign = in.accept(u'-') ? -1 : (in.accept(u'+'), 1);
    int oh, om = 0;
    if (!in.digits(2, oh)) return std::nullopt;
    if (in.accept(u':')) {
      if (!in.digits(2, om)) return std::nullopt;
    } else if (in.isDigit()) {
      if (!in.digits(2, om)) return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    offsetSeconds = sign * (oh * 3600 + om * 60);
  }
  if (!in.atEnd()) return std::nullopt;

  const QDate date(year, month, day);
  // QDate refuses days such as 30 February; a leap second of 60 is refused too.
  if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const QTime time(hour, minute, second);

  if (offsetSeconds) {
    const QDateTime utc(date, time, QTimeZone::utc());
    // Local time minus offset is UTC: 12:00+05:30 has an offset of 19800 s and becomes 06:30Z.
    const int64_t micros =
        (utc.toMSecsSinceEpoch() - int64_t{*offsetSeconds} * 1000) * 1000 + fractionMicros;
    return fromMicros(micros, true);
  }
  const QDateTime wall(date, time,
                       noZone == NoZone::Utc ? QTimeZone::utc() : QTimeZone::systemTimeZone());
  return fromMicros(wall.toMSecsSinceEpoch() * 1000 + fractionMicros, noZone == NoZone::Utc);
}

int64_t DateTime::millisSinceEpoch() const { return floorDiv(micros_, 1000); }

QDateTime DateTime::toQDateTime() const {
  const QDateTime dt = QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), QTimeZone::utc());
  return utc_ ? dt : dt.toLocalTime();
}

QString DateTime::toIso8601() const {
  const QDateTime dt = toQDateTime();
  // Because the milliseconds are floored, this is 0 to 999 even before 1970: -1 us is -1 ms plus
  // 999 us.
  const int64_t subMicros = micros_ - millisSinceEpoch() * 1000;
  QString out = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (subMicros != 0) out += QStringLiteral("%1").arg(subMicros, 3, 10, QChar(u'0'));
  if (utc_) out += u'Z';
  return out;
}

}  // namespace velmora::common
