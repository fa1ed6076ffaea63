#include "AdaptiveRootShell.h"

#include "AdaptiveRootShellAccessible.h"

#include "Shell/ShellBreakpoint.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAccessible>
#include <QPainter>

AdaptiveRootShell::AdaptiveRootShell(QWidget* desktop, CompactFactory makeCompact, QWidget* parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_makeCompact(std::move(makeCompact))
{
    setObjectName(QStringLiteral("adaptiveRootShell"));
    AdaptiveRootShellAccessible::attach(this);
    // Nothing is shown before the first size is known: a narrow first size builds the compact
    // shell without showing the desktop one first.
    if (m_desktop) {
        m_desktop->setParent(this);
        m_desktop->hide();
    }
}

QWidget* AdaptiveRootShell::current() const
{
    return m_compact ? m_compact.data() : m_desktop.data();
}

void AdaptiveRootShell::resizeEvent(QResizeEvent*) { apply(); }

void AdaptiveRootShell::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VorixTheme::color(VorixTheme::ColorRole::bg));
}

void AdaptiveRootShell::apply()
{
    const bool narrow = width() < ShellBreakpoints::compactBelow;
    QWidget* from = current();
    if (narrow && !m_compact && m_makeCompact)
        m_compact = m_makeCompact(this);
    QWidget* to = narrow && m_compact ? m_compact.data() : m_desktop.data();
    if (to) {
        to->setGeometry(rect());
        to->show();
    }
    if (from == to)
        return;
    Q_EMIT switched(from, to);
    if (from)
        from->hide();
    // A reader holding the root's children learns that the other layout stands there now.
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    if (from && from == m_compact) {
        // Its view state goes with it: the next narrow window starts on the chat tab again.
        QWidget* gone = m_compact;
        m_compact = nullptr;
        dropOnceSheetsClose(gone);
    }
}

void AdaptiveRootShell::dropOnceSheetsClose(QWidget* compact)
{
    // A sheet the user has open over it (a form half filled in, a reply being typed) is not
    // taken away under the keyboard: the shell waits, hidden, with its views and what they
    // hold, until the last such sheet closed; the keyboard then goes where the sheet sends it.
    const auto openSheets = [compact] {
        QList<VorixSheet*> open;
        for (VorixSheet* sheet : compact->findChildren<VorixSheet*>()) {
            if (sheet->isVisible())
                open.append(sheet);
        }
        return open;
    };
    const QList<VorixSheet*> open = openSheets();
    if (open.isEmpty()) {
        delete compact;
        return;
    }
    const QPointer<QWidget> kept = compact;
    for (VorixSheet* sheet : open) {
        connect(
            sheet, &QDialog::finished, this,
            [kept, openSheets] {
                if (kept && openSheets().isEmpty())
                    kept->deleteLater();
            },
            Qt::QueuedConnection);
    }
}
