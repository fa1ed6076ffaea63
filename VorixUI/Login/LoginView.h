#pragma once

#include "Core/Auth/LoginFormState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AuthController;
class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class VorixLabel;
class VorixPrimaryButton;
class VorixStateNotice;
class VorixSymbolView;

// The sign-in screen: sign in to an existing account or create one, with the backend URL in an
// advanced section. It edits a LoginFormState and acts on the controller only through
// setBaseURL, signIn and registerAccount; success shows as the controller's state (the root view
// then replaces this screen), failure as the controller's lastError.
class LoginView : public QWidget
{
    Q_OBJECT
public:
    enum class Field { email, password, confirmPassword, baseURL };

    // Builds an extra row for the card from the typed backend URL, the normalised e-mail and the
    // controller; editions that add modules supply it. Null: no row.
    using AccessoryFactory
        = std::function<QWidget*(const QString& baseURL, const QString& email, AuthController*)>;

    explicit LoginView(
        AuthController* auth, AccessoryFactory accessory = {}, QWidget* parent = nullptr);
    ~LoginView() override;

    const LoginFormState& form() const { return m_form; }
    // The input of a field (tests, focus handling).
    QLineEdit* input(Field field) const;

    // Switches between signing in and creating an account; switching clears the confirmation.
    void switchMode(LoginFormState::Mode mode);
    // Signs in or registers with the form's values when the form allows it and nothing runs.
    void submit();

    // The line under the form: the brand with the bundle's version.
    static QString versionLine();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct FieldRow;

    void build();
    FieldRow* makeField(Field field, const QString& symbol, bool secure, QBoxLayout* into);
    void seedFromState();
    void setFormBaseURL(const QString& text);
    void toggleAdvanced();
    void updateTexts();
    void refresh();
    void returnPressed(Field field);

    QPointer<AuthController> m_auth;
    AccessoryFactory m_accessoryFactory;
    LoginFormState m_form;
    bool m_didSeedFromState = false;

    QAbstractButton* m_modeSignIn = nullptr;
    QAbstractButton* m_modeSignUp = nullptr;
    VorixLabel* m_tagline = nullptr;
    QWidget* m_hero = nullptr;
    VorixLabel* m_title = nullptr;
    VorixLabel* m_subtitle = nullptr;
    FieldRow* m_email = nullptr;
    FieldRow* m_password = nullptr;
    FieldRow* m_confirm = nullptr;
    FieldRow* m_baseURL = nullptr;
    // Owns the four rows above; the rows point at widgets that the view's children own.
    std::vector<std::unique_ptr<FieldRow>> m_fieldRows;
    QAbstractButton* m_reveal = nullptr;
    QWidget* m_strengthMeter = nullptr;
    VorixLabel* m_strengthText = nullptr;
    VorixStateNotice* m_notice = nullptr;
    VorixPrimaryButton* m_submit = nullptr;
    QAbstractButton* m_advancedToggle = nullptr;
    VorixSymbolView* m_advancedChevron = nullptr;
    VorixLabel* m_advancedText = nullptr;
    QWidget* m_advancedBody = nullptr;
    QBoxLayout* m_cardLayout = nullptr;
    QWidget* m_accessory = nullptr;
    QAbstractButton* m_modeLink = nullptr;
    VorixLabel* m_version = nullptr;
};
