// A one-line field holds a line. A change that would take it past its bound (a megabyte pasted by
// key or from the menu, dropped, committed by an input method, set or inserted by the program) is
// refused before the field lays it out: the field keeps what it had, and says why at the field
// and to assistive technology. A text up to the bound goes in whole. Every one-line field of
// every view that holds one, found in the views; and no view makes a line edit of another kind.
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixAnnouncer.h"
#include "VorixUI/Controls/VorixLabel.h"

#include "support/LineFieldViews.h"
#include "support/ProjectSources.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace lineFieldBound {

// One way a text reaches a field.
struct Change
{
    const char* name;
    std::function<void(VorixLineField*, const QString&)> apply;
};

// The menu the field opened, if any.
QMenu* openMenu()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
            return menu;
    return nullptr;
}

const Change lineFieldChanges[] = {
    { "paste by key",
        [](VorixLineField* field, const QString& text) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } },
    { "paste from the menu",
        [](VorixLineField* field, const QString& text) {
            QApplication::clipboard()->setText(text);
            QContextMenuEvent event(
                QContextMenuEvent::Keyboard, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
            QCoreApplication::sendEvent(field, &event);
            QMenu* menu = openMenu();
            ASSERT_NE(menu, nullptr);
            QAction* paste = VorixLineField::pasteActionOf(menu);
            ASSERT_NE(paste, nullptr);
            paste->trigger();
            menu->close();
        } },
    { "drop",
        [](VorixLineField* field, const QString& text) {
            // A drop reaches the widget that took the drag in.
            QMimeData data;
            data.setText(text);
            QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &drop);
        } },
    { "input method",
        [](VorixLineField* field, const QString& text) {
            QInputMethodEvent event;
            event.setCommitString(text);
            QCoreApplication::sendEvent(field, &event);
        } },
    { "set as a line edit",
        [](VorixLineField* field, const QString& text) {
            static_cast<QLineEdit*>(field)->setText(text);
        } },
    { "set", [](VorixLineField* field, const QString& text) { field->setText(text); } },
    { "inserted", [](VorixLineField* field, const QString& text) { field->insert(text); } },
};

QString lineOf(qsizetype size)
{
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += QStringLiteral("alpha bravo ");
    text.truncate(size);
    return text;
}

} // namespace lineFieldBound

using namespace lineFieldBound;

TEST(LineFieldBound, AMegabyteIsRefusedBeforeLayoutAndSaidInEveryOneLineField)
{
    const QString megabyte = lineOf(1'000'000);
    const QString notice = VorixL10n::text(VorixL10n::Key::commonFieldTooLong,
        { { u"max", QLocale().toString(VorixLineField::lengthLimit) } });
    int fields = 0;
    for (const VorixTest::TextFieldView& view : VorixTest::lineFieldViews()) {
        SCOPED_TRACE(view.name);
        const std::unique_ptr<QWidget> root = view.make();
        root->show();
        const QList<VorixLineField*> found = VorixTest::editableLineFields(root.get());
        for (VorixLineField* field : found) {
            if (!field->isVisibleTo(root.get()))
                continue;
            ++fields;
            SCOPED_TRACE(field->objectName().toStdString() + " "
                + field->accessibleName().toStdString());
            for (const Change& change : lineFieldChanges) {
                SCOPED_TRACE(change.name);
                field->setText(QStringLiteral("kept"));
                field->setFocus();
                if (auto* shown = field->findChild<VorixLabel*>(QStringLiteral("lineFieldRefusal")))
                    shown->hide();
                change.apply(field, megabyte);
                EXPECT_TRUE(field->text() == QStringLiteral("kept"))
                    << "the field holds " << field->text().size() << " characters";
                EXPECT_EQ(field->refusalNotice().toStdString(), notice.toStdString());
                // Said under the field, and to assistive technology.
                auto* said = field->findChild<VorixLabel*>(QStringLiteral("lineFieldRefusal"));
                EXPECT_TRUE(said && said->isVisible() && said->text() == notice)
                    << "nothing shown under the field";
                if (said && said->isVisible()) {
                    EXPECT_GE(said->mapToGlobal(QPoint(0, 0)).y(),
                        field->mapToGlobal(QPoint(0, field->height())).y());
                }
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    VorixAnnouncer* announcer = VorixAnnouncer::of(field->window());
                    return announcer && announcer->accessibleName().contains(notice);
                })) << "not announced";
            }
            // Up to the bound, a paste goes in whole.
            field->setText(QStringLiteral("kept"));
            field->end(false);
            QApplication::clipboard()->setText(lineOf(VorixLineField::lengthLimit - 4));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(field->text().size(), VorixLineField::lengthLimit);
            // A key past it is refused too.
            QTest::keyClick(field, Qt::Key_A);
            EXPECT_EQ(field->text().size(), VorixLineField::lengthLimit);
            field->setText(QString());
        }
    }
    // The sheets' Server ID, Display Name and Command, the names of a cron job and a skill, the
    // sign-in fields, the vault's fields and searches, the pin field, a reply.
    EXPECT_GE(fields, 15);
}

// Every one-line field of the views is a VorixLineField, which holds the bound.
TEST(LineFieldBound, NoViewMakesALineEditOfAnotherKind)
{
    const QRegularExpression otherLineEdit(
        QStringLiteral(R"(new\s+QLineEdit\b|\bQLineEdit\s+\w+\s*[({;])"));
    QStringList makers;
    for (const VorixTest::ProjectSource& source : VorixTest::projectSources(
             { QStringLiteral("VorixUI"), QStringLiteral("App"), QStringLiteral("Shell") }))
        if (source.text.contains(otherLineEdit))
            makers << source.path;
    EXPECT_TRUE(makers.isEmpty()) << makers.join(u' ').toStdString();
}
