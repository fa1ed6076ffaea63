#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace Vorix {

// A five-field cron expression (minute, hour, day of month, month, day of week), read strictly:
// each field is `*` or a list of numbers, ranges and steps (`5`, `1-5`, `*/15`, `10-50/10`,
// `0,30`) within the field's range; months and weekdays may also be named (`jan`, `mon-fri`), and
// weekday 7 is Sunday like 0. When both day fields are restricted a day matching either runs, as
// cron does.
class CronSchedule
{
public:
    enum class Field { minute, hour, dayOfMonth, month, dayOfWeek };

    // Why an expression was refused: the number of fields when it is not five, else the first
    // field that is wrong and its text.
    struct Problem
    {
        qsizetype fieldCount = 5;
        std::optional<Field> field;
        QString value;
    };

    // Fields are separated by spaces only. Nothing when the expression is refused; `problem`
    // then says why.
    static std::optional<CronSchedule> parse(const QString& expression, Problem* problem = nullptr);

    // The lowest and highest value a field accepts.
    static int minimum(Field field);
    static int maximum(Field field);

    // The first minute strictly after `after` (in its time zone) that the schedule runs at; none
    // when it never does (such as the 31st of February) within the next years.
    std::optional<QDateTime> nextRunAfter(const QDateTime& after) const;

private:
    bool matchesDay(const QDate& date) const;

    // One bit per allowed value, by field.
    std::array<quint64, 5> m_allowed {};
    bool m_anyDayOfMonth = true;
    bool m_anyDayOfWeek = true;
};

} // namespace Vorix
