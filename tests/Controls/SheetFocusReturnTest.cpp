// Closing a sheet gives the keyboard focus back to the control that opened it (or that had it when
// the sheet appeared unasked), however the sheet was closed.
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(VorixSheet, ClosingGivesTheFocusBackToTheControlThatOpenedIt)
{
    enum class Close { cancelButton, escape, reject, accept };
    // `behindMoves`: while the sheet is up, the window behind it moves its own focus memory (a
    // refresh that rebuilt the focused control hands it to the first one in the chain).
    const struct
    {
        const char* name;
        Close close;
        bool behindMoves;
    } cases[] = {
        { "cancel button", Close::cancelButton, false },
        { "Escape", Close::escape, false },
        { "rejected by its owner", Close::reject, true },
        { "accepted", Close::accept, true },
        { "Escape after the window behind moved its focus", Close::escape, true },
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The first control in the chain: where the window would put the focus by itself.
        auto* first = new QPushButton(QStringLiteral("Toggle sidebar"));
        auto* field = new QLineEdit;
        auto* opener = new QPushButton(QStringLiteral("Edit"));
        layout->addWidget(first);
        layout->addWidget(field);
        layout->addWidget(opener);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(opener->hasFocus());

        QPointer<VorixSheet> sheet = new VorixSheet(QStringLiteral("Edit"), &window);
        sheet->addRow(new QLineEdit);
        VorixSecondaryButton* cancel = sheet->addSecondaryButton(QStringLiteral("Cancel"));
        QObject::connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
        sheet->open();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet)) << c.name;
        if (c.behindMoves)
            first->setFocus(Qt::OtherFocusReason);
        switch (c.close) {
        case Close::cancelButton:
            cancel->click();
            break;
        case Close::escape:
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
            break;
        case Close::reject:
            sheet->reject();
            break;
        case Close::accept:
            sheet->accept();
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 60000)) << c.name;
        window.activateWindow();
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == opener; }, 60000);
        EXPECT_EQ(QApplication::focusWidget(), opener) << c.name;
    }
}
