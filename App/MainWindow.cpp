#include "MainWindow.h"

#include "AppNotifications.h"
#include "WindowQuit.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Forwards a pasteboard command to whichever widget has focus, when it can take it: a text
// editor, or a view with a slot of the command's name.
void sendToFocusWidget(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus)
        || qobject_cast<QPlainTextEdit*>(focus)) {
        QMetaObject::invokeMethod(focus, slot);
        return;
    }
    // Other views that hold text to copy (the transcript) offer the command as a slot.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfSlot(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vorix"));
    resize(1280, 800);
    setMinimumSize(480, 400);
    buildEditMenu();
    new WindowQuit(this);
}

void MainWindow::buildEditMenu()
{
    QMenu* edit = menuBar()->addMenu(QString());
    m_editMenu = edit;
    const struct
    {
        QKeySequence::StandardKey key;
        const char* slot;
    } commands[] = {
        { QKeySequence::Cut, "cut" },
        { QKeySequence::Copy, "copy" },
        { QKeySequence::Paste, "paste" },
        { QKeySequence::SelectAll, "selectAll" },
    };
    for (const auto& command : commands) {
        QAction* action = edit->addAction(QString());
        m_pasteboardActions.append(action);
        action->setShortcut(command.key);
        // The focused editor handles its own shortcut; the menu entry serves clicks.
        action->setShortcutContext(Qt::WidgetShortcut);
        const char* slot = command.slot;
        connect(action, &QAction::triggered, this, [slot] { sendToFocusWidget(slot); });
    }
    edit->addSeparator();
    m_findAction = edit->addAction(QString());
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_findAction, &QAction::triggered, this,
        [] { AppNotifications::instance().postFindInSession(); });
    updateTexts();
}

void MainWindow::updateTexts()
{
    using VorixL10n::Key;
    using VorixAccessibleText::mnemonicSafe;
    // The title carries its Alt mnemonic from the table, where each language puts it on a whole
    // character (a Hindi title's first letter is joined to a vowel sign).
    m_editMenu->setTitle(VorixL10n::text(Key::appEditMenu));
    const Key keys[] = { Key::appEditCut, Key::appEditCopy, Key::appEditPaste,
        Key::appEditSelectAll };
    for (qsizetype i = 0; i < m_pasteboardActions.size(); ++i)
        m_pasteboardActions[i]->setText(mnemonicSafe(VorixL10n::text(keys[i])));
    m_findAction->setText(mnemonicSafe(VorixL10n::text(Key::appEditFindInSession)));
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QMainWindow::changeEvent(event);
}

void MainWindow::setRootContent(QWidget* content)
{
    QWidget* previous = takeCentralWidget();
    setCentralWidget(content);
    if (previous)
        previous->deleteLater();
}

void MainWindow::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
