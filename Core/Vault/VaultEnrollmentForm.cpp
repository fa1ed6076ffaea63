/*
 * Turns the text typed into the enrolment fields into values ready to send. canSubmit and the
 * prepared getters share trimBlanks, so a service or username that passes the check is not empty
 * once prepared.
 */
#include "VaultEnrollmentForm.h"

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    // Stopping at start keeps a text of nothing but blanks from running past the front; it comes
    // out empty.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool VaultEnrollmentForm::canSubmit() const
{
    return !trimBlanks(service).isEmpty() && !trimBlanks(username).isEmpty() && !password.isEmpty();
}

QString VaultEnrollmentForm::preparedService() const { return trimBlanks(service); }

QString VaultEnrollmentForm::preparedUsername() const { return trimBlanks(username); }

std::optional<QString> VaultEnrollmentForm::preparedNotes() const
{
    if (notes.isEmpty())
        return std::nullopt;
    return notes;
}

std::optional<qint64> VaultEnrollmentForm::preparedRotationDays() const
{
    const QString text = trimBlanks(rotationDays);
    if (text.isEmpty())
        return std::nullopt;
    qsizetype digitsFrom = 0;
    if (text.at(0) == u'+' || text.at(0) == u'-')
        digitsFrom = 1;
    // A sign alone is no number.
    if (digitsFrom == text.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        // Only ASCII digits pass, which also rules out a blank or a second sign inside.
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    // QString::toLongLong refuses a leading "+", and rejects values outside the 64-bit range.
    bool ok = false;
    // The digits are read without their sign, which is applied at the end: "-5" is read as 5 and
    // returned as -5, "+30" gives 30.
    const qint64 value = text.mid(digitsFrom).toLongLong(&ok);
    if (!ok) {
        // "-9223372036854775808" only fits with its sign.
        const qint64 signedValue = text.toLongLong(&ok);
        return ok ? std::optional(signedValue) : std::nullopt;
    }
    return text.at(0) == u'-' ? -value : value;
}

