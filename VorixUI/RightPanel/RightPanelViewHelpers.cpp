/*
 * Builds the small widgets that the right panel's views share and empties the layouts that hold
 * them. Texts are looked up when a builder is called, so a view that must follow a language change
 * has to build its widgets again. clearLayout is the step before such a rebuild: it leaves the
 * layout itself in place, empty and ready to be filled.
 */
#include "RightPanelViewHelpers.h"

#include "Core/L10n/VorixL10n.h"
#include "Shell/AppRoute.h"
#include "LoadingSpinner.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace RightPanelViewHelpers {

QString moduleTitle(const AppRoute& route)
{
    using Kind = AppRoute::Kind;
    using VorixL10n::Key;
    // There is no default case, so a compiler that checks enum switches can point out a new kind.
    // Settings leaves the switch and gets the empty string.
    switch (route.kind()) {
    case Kind::dashboard:
        return VorixL10n::text(Key::routeDashboard);
    case Kind::workingMemory:
        return VorixL10n::text(Key::routeWorkingMemory);
    case Kind::toolkit:
        return VorixL10n::text(Key::routeToolkit);
    case Kind::usage:
        return VorixL10n::text(Key::routeUsage);
    case Kind::knowledge:
        return VorixL10n::text(Key::routeKnowledge);
    case Kind::vault:
        return VorixL10n::text(Key::routeVault);
    case Kind::heartbeat:
        return VorixL10n::text(Key::routeHeartbeat);
    case Kind::localExecutor:
        return VorixL10n::text(Key::routeLocalExecutor);
    case Kind::browserTools:
        return VorixL10n::text(Key::routeBrowserTools);
    case Kind::settings:
        break;
    }
    return {};
}

QVBoxLayout* sheetScrollPage(QBoxLayout* body, const QString& scrollName)
{
    // The scroller's parent is the widget `body` is installed on, which is null while the layout
    // belongs to none.
    auto* scroll = new QScrollArea(body->parentWidget());
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::panel));
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    scroll->setWidget(page);
    body->addWidget(scroll, 1);
    // The column belongs to the page, so what the caller adds to it scrolls, while what it adds to
    // `body` stays fixed.
    return column;
}

QWidget* loadingRow(VorixL10n::Key key, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("loadingRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new LoadingSpinner(row));
    layout->addWidget(
        label(VorixL10n::text(key), 12, QFont::Normal, VorixTheme::ColorRole::textMuted, row));
    layout->addStretch(1);
    return row;
}

VorixSecondaryButton* sheetTextButton(
    VorixL10n::Key key, std::function<void()> action, QWidget* parent)
{
    auto* button = new VorixSecondaryButton(VorixL10n::text(key), std::nullopt, parent);
    // The lambda keeps its own copy of the action, and the connection ends with the button. An
    // empty action makes a press do nothing, where calling it would throw.
    QObject::connect(button, &VorixSecondaryButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

VorixLabel* label(const QString& text, int pixelSize, QFont::Weight weight,
    VorixTheme::ColorRole role, QWidget* parent)
{
    return new VorixLabel(text, VorixFont::system(pixelSize, weight), role, parent);
}

VorixLabel* caption(const QString& text, int pixelSize, VorixTheme::ColorRole role, QWidget* parent)
{
    QFont font = VorixFont::system(pixelSize, QFont::Medium);
    // Capitalisation belongs to the font, so the label's string keeps its own case.
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return new VorixLabel(text, font, role, parent);
}

// takeAt hands over the item, which must be deleted here, but deleting a widget's item leaves the
// widget alive, so that is released separately. A nested layout is its own item: it is emptied
// first, then deleted with it. A null layout is ignored.
void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later, not now: the widget may be the one whose signal led here.
            widget->hide();
            // Detached now, so a search through the old parent's children doesn't find it while
            // its deletion is pending.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

} // namespace RightPanelViewHelpers
