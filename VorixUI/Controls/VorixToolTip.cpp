/*
 * Shows plain-text tooltips through one of two routes: text for which ScriptFontCover::covered
 * finds something goes to a reused label window, the rest to QToolTip. show() takes one route's
 * tip down before using the other. follow() keeps a widget's text in a dynamic property and
 * installs one shared event filter, which turns that widget's ToolTip event into a show() call.
 * While the label is visible it filters the whole application's events, and these or its timer
 * hide it.
 */
#include "VorixToolTip.h"

#include "ScriptFontCover.h"
#include "VorixLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr char coveredTipTextProperty[] = "vorixToolTipText";
// The widest a tip grows before it wraps its text.
constexpr int coveredTipMaxWidth = 480;
// How long a tip stays when nothing sends it away, as long as Qt's for a text of its length.
int coveredTipDuration(const QString& text)
{
    // Milliseconds: 25 characters give 11000, and 100 or more give 14000.
    return 10000 + 40 * int(std::min<qsizetype>(text.size(), 100));
}

// The tip: a label in the tooltip's palette, font and frame, that goes at a press, a key, the
// wheel, or when the pointer leaves the widget it tells of.
class CoveredTip final : public VorixLabel
{
public:
    CoveredTip()
        : VorixLabel(QString(), QToolTip::font(), VorixTheme::ColorRole::text, nullptr)
    {
        setWindowFlags(Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setObjectName(QStringLiteral("vorixToolTip"));
        setPalette(QToolTip::palette());
        setColor(QToolTip::palette().color(QPalette::ToolTipText));
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setWordWrap(true);
        const int frame = style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this);
        // The margin takes in the style's frame width, so the text stays clear of the panel that
        // paintEvent draws.
        setMargin(1 + frame);
        setIndent(1);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { hideTip(); });
    }

    // The text and size are set before the position, because the screen checks use the tip's own
    // width and height. A tip that is already visible is refilled and moved, and its time starts
    // over.
    void showFor(const QPoint& global, const QString& text, QWidget* widget)
    {
        m_widget = widget;
        setText(text);
        setMaximumWidth(coveredTipMaxWidth);
        const QSize size = sizeHint().boundedTo(QSize(coveredTipMaxWidth, QWIDGETSIZE_MAX));
        resize(size.width(), heightForWidth(size.width()));
        QPoint at = global + QPoint(2, 16);
        if (const QScreen* screen = QGuiApplication::screenAt(global)) {
            const QRect room = screen->availableGeometry();
            // With room from 0 to 1919 and a tip 480 wide, x stops at 1439. The inner max keeps
            // the upper bound from falling below the lower, which std::clamp does not allow, when
            // the tip is wider than the screen.
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
            // Flips above the pointer when there is no room below: pointer at 1050, height 40 and
            // bottom 1079 give 1106, so y becomes 1006.
            if (at.y() + height() > room.bottom())
                at.setY(global.y() - height() - 4);
        }
        move(at);
        if (!isVisible()) {
            qApp->installEventFilter(this);
            show();
        }
        update();
        m_timer.start(coveredTipDuration(text));
    }

    void hideTip()
    {
        if (!isVisible())
            return;
        qApp->removeEventFilter(this);
        m_timer.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // A widget can have only one active painter, so the inner scope ends this one before
            // the label paints over the panel.
            QPainter painter(this);
            QStyleOptionFrame option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_PanelTipLabel, &option, &painter, this);
        }
        VorixLabel::paintEvent(event);
    }

    // Sees events for every object of the application and returns false throughout, so the press
    // or key that hides the tip still reaches its target.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
            hideTip();
            break;
        case QEvent::Leave:
            // Other widgets' Leave events pass through here too; only the one from the tip's
            // widget counts.
            if (watched == m_widget)
                hideTip();
            break;
        case QEvent::MouseMove:
            // Away from the widget it tells of.
            if (m_widget && !m_widget->rect().contains(m_widget->mapFromGlobal(QCursor::pos())))
                hideTip();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QTimer m_timer;
};

// Returned by reference so show() can store a new tip. It is null before the first one and again
// if the tip is destroyed.
QPointer<CoveredTip>& coveredTip()
{
    static QPointer<CoveredTip> tip;
    return tip;
}

// Shows a followed widget's tooltip through the tip of its own.
class CoveredTipFollower final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        const QString text = watched->property(coveredTipTextProperty).toString();
        if (text.isEmpty())
            return false;
        VorixToolTip::show(
            static_cast<QHelpEvent*>(event)->globalPos(), text, static_cast<QWidget*>(watched));
        // Stops the event here, or the widget would go on to show its own tooltip property through
        // Qt as well.
        return true;
    }
};

CoveredTipFollower* coveredTipFollower()
{
    static auto* instance = new CoveredTipFollower;
    return instance;
}

} // namespace

namespace VorixToolTip {

bool needsOwnTip(const QString& plainText)
{
    return !ScriptFontCover::covered(plainText).isEmpty();
}

void show(const QPoint& global, const QString& plainText, QWidget* widget)
{
    if (plainText.isEmpty()) {
        hide();
        return;
    }
    if (!needsOwnTip(plainText)) {
        if (coveredTip())
            coveredTip()->hideTip();
        // Escaped to rich text, so a "<" in the text is shown as written and long lines can wrap.
        QToolTip::showText(
            global, Qt::convertFromPlainText(plainText, Qt::WhiteSpaceNormal), widget);
        return;
    }
    QToolTip::hideText();
    if (!coveredTip())
        coveredTip() = new CoveredTip;
    coveredTip()->showFor(global, plainText, widget);
}

void hide()
{
    QToolTip::hideText();
    if (coveredTip())
        coveredTip()->hideTip();
}

void follow(QWidget* widget, const QString& plainText)
{
    if (!widget)
        return;
    if (plainText.isEmpty() || !needsOwnTip(plainText)) {
        // The property being set also marks the filter as installed. Storing an invalid QVariant
        // removes the property, so both go together and a later call can install the filter again.
        if (widget->property(coveredTipTextProperty).isValid()) {
            widget->setProperty(coveredTipTextProperty, QVariant());
            widget->removeEventFilter(coveredTipFollower());
        }
        return;
    }
    if (!widget->property(coveredTipTextProperty).isValid())
        widget->installEventFilter(coveredTipFollower());
    widget->setProperty(coveredTipTextProperty, plainText);
}

QWidget* shownTip()
{
    return coveredTip() && coveredTip()->isVisible() ? coveredTip().data() : nullptr;
}

} // namespace VorixToolTip
