/*
 * Hands an address to an opener and, when that fails, keeps one failure notice per window to say
 * so. The notice is a named direct child of the window, so it is found again by name rather than
 * through a stored pointer. A first failure builds it together with a timer and a placer, both its
 * children, and later failures reuse all three. An address that opens from the same window deletes
 * the notice, and otherwise the timer takes it away.
 */
#include "LinkOpening.h"

#include "VorixStateNotice.h"

#include "Core/L10n/VorixL10n.h"

#include <QDesktopServices>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

const char* const kLinkNoticeName = "linkOpenFailedNotice";
constexpr int kLinkNoticeMs = 30000;

// The function-local static is built on first use and returned by reference, so
// setOpenerForTesting and open share one object. While it is empty, open uses the desktop's
// opener.
std::function<bool(const QUrl&)>& linkOpenerOverride()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// Keeps the notice at the foot of its window, centred, as the window is resized.
class LinkNoticePlacer : public QObject
{
public:
    LinkNoticePlacer(VorixStateNotice* notice, QWidget* window)
        : QObject(notice)
        , m_notice(notice)
        , m_window(window)
    {
        setObjectName(QStringLiteral("linkNoticePlacer"));
        window->installEventFilter(this);
        place();
    }

    void place()
    {
        // Keeps 16 pixels free at each side, up to 520 wide: a window 400 wide gives 368 at x =
        // 16, one 1000 wide gives 520 at x = 240.
        const int width = std::min(520, std::max(0, m_window->width() - 32));
        // QWidget answers -1 when its height does not depend on its width; the size hint serves
        // then.
        const int height = m_notice->heightForWidth(width) > 0 ? m_notice->heightForWidth(width)
                                                               : m_notice->sizeHint().height();
        m_notice->setGeometry(
            (m_window->width() - width) / 2, m_window->height() - height - 16, width, height);
        m_notice->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    VorixStateNotice* m_notice;
    QWidget* m_window;
};

void showLinkFailure(const QUrl& url, QWidget* window)
{
    const QString title = VorixL10n::text(VorixL10n::Key::errorTitle);
    const QString description = VorixL10n::text(
        VorixL10n::Key::usagePurchaseFailed, { { u"url", url.toDisplayString() } });
    auto* notice = LinkOpening::failureNotice(window);
    if (!notice) {
        notice = new VorixStateNotice(title, description, VorixStateNotice::Tone::danger, window);
        notice->setObjectName(QString::fromLatin1(kLinkNoticeName));
        notice->readOutWhenShown();
        auto* timer = new QTimer(notice);
        timer->setObjectName(QStringLiteral("linkNoticeTimer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, notice, [notice] {
            // Out of reach at once: a failure meanwhile gets a notice of its own.
            notice->setObjectName(QString());
            notice->hide();
            notice->deleteLater();
        });
        // Owned by the notice, so it goes with it, and Qt drops the event filter at that moment.
        new LinkNoticePlacer(notice, window);
    } else {
        notice->setTitle(title);
        notice->setDescription(description);
        // Shown again, so the new failure is read out as the first was.
        notice->hide();
    }
    // A plain QObject (no meta-object of its own): found by its name.
    static_cast<LinkNoticePlacer*>(
        notice->findChild<QObject*>(QStringLiteral("linkNoticePlacer"), Qt::FindDirectChildrenOnly))
        ->place();
    notice->show();
    // Starting a running timer restarts it, so the 30 s count from the latest failure.
    notice->findChild<QTimer*>(QStringLiteral("linkNoticeTimer"))->start(kLinkNoticeMs);
}

} // namespace

namespace LinkOpening {

bool open(const QUrl& url, QWidget* from)
{
    const auto& override = linkOpenerOverride();
    const bool opened = override ? override(url) : QDesktopServices::openUrl(url);
    QWidget* window = from ? from->window() : nullptr;
    if (!window)
        return opened;
    if (opened) {
        // Deletes at once, timer and placer included; with no notice showing this is a delete of
        // null, which does nothing.
        delete failureNotice(window);
    } else {
        showLinkFailure(url, window);
    }
    return opened;
}

VorixStateNotice* failureNotice(QWidget* window)
{
    return window ? window->findChild<VorixStateNotice*>(
               QString::fromLatin1(kLinkNoticeName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void setOpenerForTesting(std::function<bool(const QUrl&)> opener)
{
    linkOpenerOverride() = std::move(opener);
}

} // namespace LinkOpening
