// A locale change reaches the child widgets of every window as a LanguageChange event.
#include "App/LanguageChangeRelay.h"
#include "Core/L10n/LocaleSetting.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts LanguageChange events per widget, so the test can emit the setting's localeChanged signal
// while a relay is alive and see that a child widget and a second window were both told.
class CountingWidget : public QWidget
{
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};

} // namespace

TEST(LanguageChangeRelayTest, LocaleChangeRelabelsChildrenOfEveryWindow)
{
    LanguageChangeRelay relay;
    CountingWidget first;
    auto* child = new CountingWidget(&first);
    CountingWidget second;

    const VorixLocale before = LocaleSetting::instance().locale();
    Q_EMIT LocaleSetting::instance().localeChanged(before);
    // At least one, not exactly one: repeated delivery to the same widget is allowed.
    EXPECT_GE(child->changes, 1);
    EXPECT_GE(second.changes, 1);
}
