#pragma once

#include "Core/L10n/VorixLocale.h"

#include <QObject>

// The one place that changes the user-interface locale. It stores the choice under
// "vorix.ui.locale", updates the locale that every lookup uses, and announces the change so that
// views re-set their texts. Lives on the GUI thread; the lookup itself never touches it.
class LocaleSetting : public QObject
{
    Q_OBJECT

public:
    static LocaleSetting& instance();

    VorixLocale locale() const;

    // Stores `locale` as the user's choice and makes it current.
    void setLocale(VorixLocale locale);

    // Forgets the user's choice: the system locale decides again.
    void followSystem();

    // Reads the stored choice and the system locale again, after a change made elsewhere.
    void reload();

signals:
    void localeChanged(VorixLocale locale);

private:
    explicit LocaleSetting(QObject* parent = nullptr);
    void adopt(VorixLocale locale);
};
