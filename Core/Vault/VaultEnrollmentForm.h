#pragma once

#include <QString>

#include <optional>

// What the enrolment sheet's fields hold, and how they become the arguments of an enrolment.
struct VaultEnrollmentForm
{
    QString service;
    QString username;
    QString password;
    QString notes;
    QString rotationDays;

    // Service and username are not blank, and a password (blanks count) was typed.
    bool canSubmit() const;

    // Service and username without blanks and tabs at both ends; password and notes as typed,
    // notes none when empty.
    QString preparedService() const;
    QString preparedUsername() const;
    std::optional<QString> preparedNotes() const;
    // A signed decimal integer with blanks around it, else none ("30 days", "1.5", "3 0").
    std::optional<qint64> preparedRotationDays() const;
};

// Removes spaces and tabs at both ends; line breaks stay.
QString trimBlanks(const QString& text);
