#include "MainWindow.h"

#include "AppNotifications.h"

#include <QAction>
#include <QApplication>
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
}

void MainWindow::buildEditMenu()
{
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    const struct
    {
        QString title;
        QKeySequence::StandardKey key;
        const char* slot;
    } commands[] = {
        { tr("Cut"), QKeySequence::Cut, "cut" },
        { tr("Copy"), QKeySequence::Copy, "copy" },
        { tr("Paste"), QKeySequence::Paste, "paste" },
        { tr("Select All"), QKeySequence::SelectAll, "selectAll" },
    };
    for (const auto& command : commands) {
        QAction* action = edit->addAction(command.title);
        action->setShortcut(command.key);
        // The focused editor handles its own shortcut; the menu entry serves clicks.
        action->setShortcutContext(Qt::WidgetShortcut);
        const char* slot = command.slot;
        connect(action, &QAction::triggered, this, [slot] { sendToFocusWidget(slot); });
    }
    edit->addSeparator();
    // Three full stops, as the command's title is spelled everywhere else.
    m_findAction = edit->addAction(QStringLiteral("Find in Session..."));
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_findAction, &QAction::triggered, this,
        [] { AppNotifications::instance().postFindInSession(); });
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
