#include "FeedbackCardModel.h"

#include "Support/AsyncKit.h"

#include <QPointer>
#include <QTextBoundaryFinder>

FeedbackCardModel::FeedbackCardModel(Submit submit, LoadHistory loadHistory, QObject* parent)
    : QObject(parent)
    , m_submit(std::move(submit))
    , m_loadHistory(std::move(loadHistory))
{
}

qsizetype FeedbackCardModel::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool FeedbackCardModel::isTooShort(const QString& text)
{
    // Two characters or more when the first one ends before the text does. It is looked for in
    // the text's start only (a character is rarely more than a few code units long); only a
    // first character that runs past that start is looked at whole.
    const QStringView trimmed = QStringView(text).trimmed();
    constexpr qsizetype start = 64;
    const QStringView looked = trimmed.left(start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, looked.data(), looked.size());
    const qsizetype firstEnd = finder.toNextBoundary();
    if (firstEnd < 0)
        return true;
    if (firstEnd < looked.size() || looked.size() == trimmed.size())
        return firstEnd >= trimmed.size();
    return characterCount(trimmed.toString()) < 2;
}

bool FeedbackCardModel::isSubmitDisabled() const
{
    if (isSending() || !m_submit)
        return true;
    return isTooShort(m_content);
}

void FeedbackCardModel::setSentElsewhere(bool sending)
{
    if (m_sentElsewhere == sending)
        return;
    m_sentElsewhere = sending;
    Q_EMIT changed();
}

void FeedbackCardModel::setActiveTab(Tab tab)
{
    if (m_activeTab == tab)
        return;
    m_activeTab = tab;
    Q_EMIT changed();
}

void FeedbackCardModel::selectTab(Tab tab)
{
    const bool moved = m_activeTab != tab;
    setActiveTab(tab);
    if (moved && tab == Tab::history)
        Vorix::startDetached(
            this, [this] { return loadHistoryIfNeeded(); }, QStringLiteral("feedback history"));
}

void FeedbackCardModel::setContent(const QString& content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT changed();
}

QCoro::Task<void> FeedbackCardModel::submit()
{
    QPointer<FeedbackCardModel> self(this);
    const QString text = m_content.trimmed();
    if (isSending())
        co_return;
    if (isTooShort(text)) {
        m_formStatus = FormStatus::errorTooShort;
        Q_EMIT changed();
        co_return;
    }
    if (!m_submit) {
        m_formStatus = FormStatus::errorFailed;
        Q_EMIT changed();
        co_return;
    }
    m_formStatus = FormStatus::sending;
    Q_EMIT changed();
    // Keep the closure alive across the await even if the model goes away meanwhile.
    const Submit submit = m_submit;
    const bool sent = co_await submit(text);
    if (!self)
        co_return;
    if (!sent) {
        m_formStatus = FormStatus::errorFailed;
        Q_EMIT changed();
        co_return;
    }
    // What was typed while it was on its way stays.
    if (m_content.trimmed() == text)
        m_content.clear();
    m_formStatus = FormStatus::success;
    Q_EMIT changed();
    co_await loadHistory(true);
    if (!self)
        co_return;
    try {
        co_await Vorix::sleepFor(m_successHold);
    } catch (...) {
        // A cancelled wait ends early; the steps go on.
    }
    if (!self || m_formStatus != FormStatus::success)
        co_return;
    m_formStatus = FormStatus::idle;
    m_activeTab = Tab::history;
    Q_EMIT changed();
}

QCoro::Task<void> FeedbackCardModel::loadHistory(bool force)
{
    QPointer<FeedbackCardModel> self(this);
    if (!m_loadHistory) {
        m_historyStatus = HistoryStatus::loaded;
        Q_EMIT changed();
        co_return;
    }
    if (m_historyStatus == HistoryStatus::loading)
        co_return;
    if (!force && !m_history.isEmpty())
        co_return;
    // Marked before the first suspension, so a second load started meanwhile stops above.
    m_historyStatus = HistoryStatus::loading;
    Q_EMIT changed();
    const LoadHistory load = m_loadHistory;
    QList<FeedbackItem> items;
    bool failed = false;
    try {
        items = co_await load();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        m_historyStatus = HistoryStatus::error;
    } else {
        m_history = std::move(items);
        m_historyStatus = HistoryStatus::loaded;
    }
    Q_EMIT changed();
}

QCoro::Task<void> FeedbackCardModel::loadHistoryIfNeeded()
{
    if (m_historyStatus == HistoryStatus::loading)
        co_return;
    if (!m_history.isEmpty() && m_historyStatus != HistoryStatus::idle)
        co_return;
    co_await loadHistory(true);
}
