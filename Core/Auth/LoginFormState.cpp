/*
 * Derives the login form's validity, field issues and password strength from its current values,
 * caching nothing. The email is normalised before it is checked, and the backend URL is judged by
 * VorixBaseURL::normalize(). issues() and canSubmit() answer different questions: an empty form
 * reports no issues, yet cannot be submitted.
 */
#include "LoginFormState.h"

#include "VorixBaseURL.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype minimumSignUpPasswordLength = 8;
constexpr qsizetype maximumEmailLength = 255;

const QRegularExpression& emailPattern()
{
    // \s is Unicode white space here, not only ASCII.
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

// Lets QSet hold FieldIssue values, as issues() returns them.
size_t qHash(LoginFormState::FieldIssue issue, size_t seed) { return ::qHash(int(issue), seed); }

qsizetype LoginFormState::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and stops at the end of each cluster: "ab" gives boundaries
    // 1 and 2, then -1, so the count is 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool LoginFormState::canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool LoginFormState::operator==(const LoginFormState& other) const
{
    return mode == other.mode && canonicallyEqual(email, other.email)
        && canonicallyEqual(password, other.password)
        && canonicallyEqual(confirmPassword, other.confirmPassword)
        && canonicallyEqual(baseURL, other.baseURL) && isPasswordVisible == other.isPasswordVisible
        && isAdvancedExpanded == other.isAdvancedExpanded;
}

QString LoginFormState::normalizedEmail() const { return email.trimmed().toLower(); }

bool LoginFormState::hasEmail() const { return !normalizedEmail().isEmpty(); }

bool LoginFormState::isEmailValid() const
{
    const QString address = normalizedEmail();
    if (address.isEmpty() || characterCount(address) > maximumEmailLength)
        return false;
    return emailPattern().match(address).hasMatch();
}

bool LoginFormState::passwordsMatch() const
{
    return mode == Mode::signIn || canonicallyEqual(password, confirmPassword);
}

bool LoginFormState::isBackendURLValid() const
{
    return !VorixBaseURL::normalize(baseURL).isEmpty();
}

QSet<LoginFormState::FieldIssue> LoginFormState::issues() const
{
    QSet<FieldIssue> result;
    // An empty field is not flagged, so the user sees no error before typing; canSubmit() still
    // refuses it.
    if (hasEmail() && !isEmailValid())
        result.insert(FieldIssue::emailMalformed);
    if (mode == Mode::signUp) {
        if (!password.isEmpty() && characterCount(password) < minimumSignUpPasswordLength)
            result.insert(FieldIssue::passwordTooShort);
        if (!confirmPassword.isEmpty() && !canonicallyEqual(password, confirmPassword))
            result.insert(FieldIssue::passwordsDoNotMatch);
    }
    // Not trimmed for this test: a field of spaces is flagged, an empty one is not.
    if (!baseURL.isEmpty() && !isBackendURLValid())
        result.insert(FieldIssue::backendUrlInvalid);
    return result;
}

LoginFormState::PasswordStrength LoginFormState::passwordStrength() const
{
    const qsizetype count = characterCount(password);
    if (count == 0)
        return PasswordStrength::empty;
    // 7 characters are weak, 8 to 13 fair, 14 or more strong.
    if (count < 8)
        return PasswordStrength::weak;
    if (count < 14)
        return PasswordStrength::fair;
    return PasswordStrength::strong;
}

bool LoginFormState::canSubmit() const
{
    if (!isBackendURLValid() || !isEmailValid())
        return false;
    // Sign-in accepts any non-empty password; the minimum length applies only when an account is
    // created.
    if (mode == Mode::signIn)
        return !password.isEmpty();
    return characterCount(password) >= minimumSignUpPasswordLength
        && canonicallyEqual(password, confirmPassword);
}
