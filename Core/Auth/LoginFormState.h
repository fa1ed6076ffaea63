#pragma once

#include <QSet>
#include <QString>

// What the login form holds and what follows from it: field issues, password strength and whether
// the form can be submitted. Pure value; lengths are counted in user-perceived characters
// (grapheme clusters) and texts compared by canonical equivalence.
struct LoginFormState
{
    enum class Mode { signIn, signUp };
    enum class FieldIssue {
        emailMalformed,
        passwordTooShort,
        passwordsDoNotMatch,
        backendUrlInvalid
    };
    enum class PasswordStrength { empty, weak, fair, strong };

    Mode mode = Mode::signIn;
    QString email;
    QString password;
    QString confirmPassword;
    QString baseURL;
    bool isPasswordVisible = false;
    bool isAdvancedExpanded = false;

    bool operator==(const LoginFormState& other) const;

    // Trimmed of white space, lower-cased: the address sent to the backend.
    QString normalizedEmail() const;
    bool hasEmail() const;
    bool isEmailValid() const;
    bool passwordsMatch() const;
    bool isBackendURLValid() const;
    QSet<FieldIssue> issues() const;
    PasswordStrength passwordStrength() const;
    bool canSubmit() const;

    // Number of user-perceived characters.
    static qsizetype characterCount(const QString& text);
    // Equality as a person reads it: "é" typed as one or two code points is the same.
    static bool canonicallyEqual(const QString& a, const QString& b);
};

size_t qHash(LoginFormState::FieldIssue issue, size_t seed = 0);
