#include "ComposerBar.h"

#include "AttachmentChip.h"
#include "ChatPaneModel.h"
#include "ComposerSymbolButton.h"
#include "ComposerTextInput.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/LocalAgent/PerceptionInvoker.h"
#include "Support/AsyncKit.h"
#include "Support/Logging.h"
#include "Support/VorixError.h"
#include "VorixUI/Controls/ContinuousAnimation.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixFlowLayout.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixMenuPopup.h"
#include "VorixUI/Controls/VorixRoundedFill.h"
#include "VorixUI/Controls/VorixSpinner.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using Role = VorixTheme::ColorRole;
using Key = VorixL10n::Key;

namespace {

// The rounded input band: muted fill and a strong outline.
class InputBand : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        VorixRoundedFill::paintOutlined(
            this, 14, VorixTheme::color(Role::surfaceMuted), VorixTheme::color(Role::borderStrong));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A click anywhere on the band puts the cursor in the input.
        if (auto* input = findChild<ComposerTextInput*>())
            input->setFocus(Qt::MouseFocusReason);
        QWidget::mousePressEvent(event);
    }
};

// Send (accent when a message can go, else muted), a spinner while the reply streams without a
// way to stop it, or Stop (danger) while it can be stopped.
class SendButton : public QAbstractButton
{
public:
    enum class Face { send, streaming, stop };

    explicit SendButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(66, 36);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        m_spin = new ContinuousAnimation(spinTurnMs, this);
        connect(m_spin, &ContinuousAnimation::stepped, this, [this](double phase) {
            m_angle = int(phase * 360);
            // Only the spinner turns.
            update(spinnerBox().toAlignedRect().adjusted(-2, -2, 2, 2));
        });
    }

    void setFace(Face face)
    {
        m_face = face;
        setObjectName(
            face == Face::stop ? QStringLiteral("stopButton") : QStringLiteral("sendButton"));
        // Set on every keystroke: only a name that changes is told to assistive technology.
        const QString name = VorixL10n::text(face == Face::stop ? Key::chatStop : Key::chatSend);
        if (accessibleName() != name)
            setAccessibleName(name);
        spinWhileShown();
        update();
    }
    Face face() const { return m_face; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = m_face == Face::stop || isEnabled();
        const Role fill = m_face == Face::stop ? Role::danger
            : active                           ? Role::accent
                                               : Role::surface;
        const QColor ink = VorixTheme::color(active ? Role::onAccent : Role::textDisabled);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorixTheme::color(fill));
        if (isDown())
            painter.setOpacity(0.8);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        painter.setOpacity(1);
        switch (m_face) {
        case Face::stop:
            VorixSymbols::paint(&painter, rect(), QStringLiteral("stop.fill"),
                VorixSymbols::boxSize(14), ink, VorixSymbols::Weight::semibold);
            break;
        case Face::streaming:
            VorixSpinner::paint(&painter, spinnerBox(), m_angle, VorixTheme::color(Role::onAccent));
            break;
        case Face::send:
            painter.setFont(VorixFont::system(14, QFont::DemiBold));
            painter.setPen(ink);
            painter.drawText(rect(), Qt::AlignCenter, VorixL10n::text(Key::chatSend));
            break;
        }
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 14, fill == Role::accent);
    }

    void showEvent(QShowEvent* event) override
    {
        QAbstractButton::showEvent(event);
        spinWhileShown();
    }
    void hideEvent(QHideEvent* event) override
    {
        QAbstractButton::hideEvent(event);
        spinWhileShown();
    }

private:
    // A turn a second, near enough, at the animation clock's steps.
    static constexpr int spinTurnMs = 960;

    QRectF spinnerBox() const { return QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18); }
    void spinWhileShown()
    {
        if (m_face == Face::streaming && isVisible())
            m_spin->start();
        else
            m_spin->stop();
    }

    Face m_face = Face::send;
    ContinuousAnimation* m_spin = nullptr;
    int m_angle = 0;
};

// One queued follow-up: "Queued", its preview on one line, and a cancel button.
class QueuedChip : public QWidget
{
public:
    QueuedChip(const QString& preview, std::function<void()> cancel, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        m_label = new VorixLabel(VorixL10n::text(Key::chatQueuedLabel),
            VorixFont::system(10, QFont::DemiBold), Role::accent, this);
        auto* text = new VorixLabel(preview, VorixFont::system(11), Role::text, this);
        text->setObjectName(QStringLiteral("queuedPreview"));
        text->setElideMode(Qt::ElideRight);
        text->setMaximumWidth(260);
        m_cancel
            = new ComposerSymbolButton(QStringLiteral("xmark"), 8, VorixSymbols::Weight::semibold,
                Role::textMuted, QSize(14, 14), VorixL10n::text(Key::chatQueuedCancel), this);
        m_cancel->setObjectName(QStringLiteral("cancelQueued"));
        // Read out with the follow-up it cancels.
        VorixAccessibleText::describe(m_cancel, preview);
        connect(m_cancel, &QAbstractButton::clicked, this, std::move(cancel));
        row->addWidget(m_label);
        row->addWidget(text);
        row->addWidget(m_cancel);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) {
            m_label->setText(VorixL10n::text(Key::chatQueuedLabel));
            m_cancel->setAccessibleName(VorixL10n::text(Key::chatQueuedCancel));
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VorixTheme::color(Role::border), 1));
        painter.setBrush(VorixTheme::color(Role::surfaceMuted));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    VorixLabel* m_label = nullptr;
    QAbstractButton* m_cancel = nullptr;
};

// The queued follow-ups: their chips wrap onto as many lines as they need, each as wide as its
// preview asks (up to its cap), so no chip is squeezed to nothing and none runs past the column,
// however many are queued and whatever the language. Past a few lines the chips scroll, with a
// scroll bar, and the keyboard brings the chip it reaches into view.
class QueuedFollowUpsArea : public QScrollArea
{
public:
    static constexpr int shownLines = 3;
    static constexpr int chipSpacing = 6;

    QueuedFollowUpsArea(QWidget* content, QWidget* parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        setWidget(content);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return std::min(widget()->heightForWidth(width), mostHeight());
    }
    QSize sizeHint() const override
    {
        const int width = widget()->sizeHint().width();
        return { width, heightForWidth(this->width() > 0 ? this->width() : width) };
    }
    QSize minimumSizeHint() const override { return { 0, std::min(lineHeight(), mostHeight()) }; }

protected:
    bool event(QEvent* event) override
    {
        // The chips changed (a chip more or less, a new language): the area takes its new
        // height, and a step of the wheel or the arrows moves by whole lines of chips, so that
        // they stand whole in view.
        if (event->type() == QEvent::LayoutRequest) {
            verticalScrollBar()->setSingleStep(lineHeight() + chipSpacing);
            updateGeometry();
        }
        return QScrollArea::event(event);
    }

private:
    int lineHeight() const
    {
        int height = 0;
        const QLayout* chips = widget()->layout();
        for (int i = 0; i < chips->count(); ++i)
            height = std::max(height, chips->itemAt(i)->sizeHint().height());
        return height;
    }
    // As many lines of chips as are shown at once, each with the spacing below it: a page (a
    // step of the wheel) is then a whole number of lines, and a line scrolled to stands whole.
    int mostHeight() const
    {
        const QLayout* chips = widget()->layout();
        const QMargins margins = chips->contentsMargins();
        return shownLines * (lineHeight() + chipSpacing) + margins.top() + margins.bottom();
    }
};

QScrollArea* horizontalStrip(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return area;
}

QHBoxLayout* stripLayout(QWidget* content, int spacing)
{
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    return layout;
}

} // namespace

ComposerBar::ComposerBar(ChatPaneModel* model, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("composerBar"));
    setAcceptDrops(true);
    // As tall as its content at its width (the queued follow-ups wrap onto more lines in a
    // narrow column): the transcript above, which stretches, takes every spare pixel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    m_queuedRow = new QWidget(this);
    m_queuedLayout = new VorixFlowLayout(
        QueuedFollowUpsArea::chipSpacing, QueuedFollowUpsArea::chipSpacing, m_queuedRow);
    m_queuedLayout->setContentsMargins(20, 0, 20, 0);
    m_queuedArea = new QueuedFollowUpsArea(m_queuedRow, this);

    m_error = new VorixLabel(QString(), VorixFont::system(11), Role::danger, this);
    m_error->setObjectName(QStringLiteral("attachmentError"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 0, 20, 0);
    // A capture takes a few seconds: say that it is running.
    m_captureStatus = new VorixLabel(QString(), VorixFont::system(11), Role::textMuted, this);
    m_captureStatus->setObjectName(QStringLiteral("captureStatus"));
    m_captureStatus->setContentsMargins(20, 0, 20, 0);
    m_captureStatus->hide();

    m_attachmentsRow = new QWidget(this);
    m_attachmentsLayout = stripLayout(m_attachmentsRow, 8);
    m_attachmentsArea = horizontalStrip(m_attachmentsRow, this);
    // Both strips show only with something in them.
    m_queuedArea->hide();
    VorixKeyboardPlace::mark(m_queuedArea, VorixL10n::text(Key::chatQueuedLabel));
    m_attachmentsArea->hide();

    m_band = new InputBand(this);
    auto* band = new QHBoxLayout(m_band);
    band->setContentsMargins(12, 8, 12, 8);
    band->setSpacing(8);
    band->setAlignment(Qt::AlignBottom);

    auto* attach
        = new ComposerSymbolButton(QStringLiteral("plus.circle"), 18, VorixSymbols::Weight::regular,
            Role::textMuted, QSize(28, 36), QStringLiteral("Attach image"), m_band);
    attach->setObjectName(QStringLiteral("attachMenuButton"));
    m_attach = attach;
    m_menu = new QMenu(this);
    // Fixed English texts, as the product words them; Ctrl stands for the Mac's Command key.
    m_captureAction = m_menu->addAction(QStringLiteral("Capture screen (Ctrl+Shift+S)"));
    m_pasteAction = m_menu->addAction(QStringLiteral("Paste from clipboard"));
    connect(m_captureAction, &QAction::triggered, this, &ComposerBar::captureScreen);
    connect(m_pasteAction, &QAction::triggered, this, &ComposerBar::pasteFromClipboard);
    connect(attach, &QAbstractButton::clicked, this, [this] {
        // The menu's icons are drawn when it first opens, not while the window is being built.
        if (m_captureAction->icon().isNull()) {
            const QColor menuIcon = VorixTheme::color(Role::textMuted);
            m_captureAction->setIcon(QIcon(VorixSymbols::pixmap(
                QStringLiteral("rectangle.dashed.badge.record"), 16, menuIcon)));
            m_pasteAction->setIcon(
                QIcon(VorixSymbols::pixmap(QStringLiteral("doc.on.clipboard"), 16, menuIcon)));
        }
        VorixMenuPopup::popup(
            m_menu, m_attach->mapToGlobal(QPoint(0, -m_menu->sizeHint().height())), m_attach);
    });

    m_input = new ComposerTextInput(m_band);
    m_input->setObjectName(QStringLiteral("composerInput"));
    m_input->setContentsMargins(4, 0, 4, 0);
    m_input->setImagePasteHandler([this] { return takeImagePaste(); });
    connect(m_input, &ComposerTextInput::submitted, this, &ComposerBar::send);
    connect(m_input, &ComposerTextInput::draftEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setDraft(text);
    });

    auto* send = new SendButton(m_band);
    m_send = send;
    connect(send, &QAbstractButton::clicked, this, [this, send] {
        if (send->face() == SendButton::Face::stop)
            stopStreaming();
        else
            this->send();
    });

    band->addWidget(attach, 0, Qt::AlignBottom);
    band->addWidget(m_input, 1, Qt::AlignBottom);
    band->addWidget(send, 0, Qt::AlignBottom);

    auto* bandHolder = new QHBoxLayout;
    bandHolder->setContentsMargins(20, 0, 20, 0);
    bandHolder->addWidget(m_band);

    column->addWidget(m_queuedArea);
    column->addWidget(m_error);
    column->addWidget(m_captureStatus);
    column->addWidget(m_attachmentsArea);
    column->addLayout(bandHolder);

    m_captureShortcut = new QShortcut(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, this, &ComposerBar::captureScreen);
    m_captureShortcut->setContext(Qt::WindowShortcut);

    if (m_model) {
        connect(m_model, &ChatPaneModel::composerChanged, this, &ComposerBar::refresh);
        connect(m_model, &ChatPaneModel::sessionChanged, this, &ComposerBar::refresh);
        connect(m_model, &ChatPaneModel::composerFocusRequested, this,
            [this] { QTimer::singleShot(0, m_input, [input = m_input] { input->setFocus(); }); });
    }
    setCompact(compact);
    updateTexts();
    refresh();
}

void ComposerBar::setCompact(bool compact)
{
    m_compact = compact;
    m_input->setMetrics({ 14, compact ? 6 : 10, 8 });
}

void ComposerBar::updateTexts()
{
    m_input->setPlaceholderText(VorixL10n::text(Key::chatPlaceholder));
    m_input->setAccessibleName(VorixL10n::text(Key::chatComposerLabel));
    static_cast<SendButton*>(m_send)->setFace(static_cast<SendButton*>(m_send)->face());
}

void ComposerBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

QList<AttachmentChip*> ComposerBar::attachmentChips() const { return m_chips; }

QList<QWidget*> ComposerBar::queuedChips() const { return m_queuedChips; }

QString ComposerBar::queuedPreview(const QString& body, bool hasAttachments)
{
    const QString trimmed = body.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return hasAttachments ? QStringLiteral("[image]") : QString();
}

bool ComposerBar::canSend() const
{
    if (!m_model || m_model->isStreaming())
        return false;
    return !m_model->draft().trimmed().isEmpty() || !m_model->pendingAttachments().isEmpty();
}

void ComposerBar::refresh()
{
    if (!m_model)
        return;
    m_input->setDraft(m_model->draft());
    rebuildQueued();
    rebuildAttachments();
    const std::optional<QString>& error = m_model->attachmentError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    auto* send = static_cast<SendButton*>(m_send);
    const bool stoppable
        = m_model->isStreaming() && m_model->selectedSessionID() && bool(m_model->onCancelStream);
    if (stoppable) {
        send->setFace(SendButton::Face::stop);
        send->setEnabled(true);
    } else {
        send->setFace(
            m_model->isStreaming() ? SendButton::Face::streaming : SendButton::Face::send);
        // Sent from the keyboard, the button goes off with the focus on it; Qt would hand the
        // focus to whatever follows in the window (a control of the right panel). The keyboard
        // stays in the composer instead, in the input, ready for the next message.
        if (!canSend() && send->hasFocus())
            m_input->setFocus(Qt::OtherFocusReason);
        send->setEnabled(canSend());
    }
    m_captureAction->setEnabled(!m_captureInFlight);
    m_captureStatus->setText(VorixL10n::text(Key::chatCaptureRunning));
    m_captureStatus->setVisible(m_captureInFlight);
}

// The row of queued follow-ups is built anew at each change of the queue. The chips are shown
// before the row is measured: a chip added to a row on screen is shown by Qt only later, from the
// event loop, and a row measured before that would be fixed at no height at all. The Cancel that
// had the keyboard hands it to its follow-up's new chip (one sent moves the others up), else the
// keyboard rests on the strip (or, once the strip is empty, the composer), where Space and Return
// cancel and send nothing.
void ComposerBar::rebuildQueued()
{
    const QList<QueuedFollowUp>& queued = m_model->queuedFollowUps();
    if (queued == m_shownQueued)
        return;
    qsizetype focusedAt = -1;
    for (qsizetype i = 0; i < m_queuedChips.size(); ++i) {
        if (m_queuedChips[i]->isAncestorOf(QApplication::focusWidget()))
            focusedAt = i;
    }
    const std::optional<QueuedFollowUp> focusedFollowUp
        = focusedAt >= 0 ? std::optional(m_shownQueued.value(focusedAt)) : std::nullopt;
    m_shownQueued = queued;
    const QList<QWidget*> previous = std::exchange(m_queuedChips, {});
    for (QWidget* chip : previous)
        m_queuedLayout->removeWidget(chip);
    for (int index = 0; index < queued.size(); ++index) {
        auto* chip = new QueuedChip(
            queuedPreview(queued[index].body, !queued[index].attachments.isEmpty()),
            [this, index] { cancelQueuedFollowUp(index); }, m_queuedRow);
        m_queuedLayout->addWidget(chip);
        chip->show();
        m_queuedChips.append(chip);
    }
    m_queuedArea->setVisible(!queued.isEmpty());
    m_queuedArea->updateGeometry();
    if (focusedFollowUp) {
        // Its follow-up's new chip takes the keyboard; a follow-up that left (it was sent)
        // leaves it on the strip, never on another follow-up's Cancel.
        if (const qsizetype at = queued.indexOf(*focusedFollowUp); at >= 0) {
            QWidget* cancel
                = m_queuedChips[at]->findChild<QAbstractButton*>(QStringLiteral("cancelQueued"));
            cancel->setFocus(Qt::OtherFocusReason);
            // Once the chips are laid out: the chip that took the keyboard is scrolled into view.
            QTimer::singleShot(0, m_queuedArea, [area = m_queuedArea, chip = QPointer(cancel)] {
                if (chip && chip->hasFocus())
                    area->ensureWidgetVisible(chip);
            });
        } else {
            VorixKeyboardPlace::leave(previous[focusedAt]);
        }
    }
    // The old chips go once the focus has left them; one of them may be what called us.
    for (QWidget* chip : previous) {
        chip->hide();
        chip->deleteLater();
    }
}

void ComposerBar::rebuildAttachments()
{
    const QList<ChatComposeAttachment>& pending = m_model->pendingAttachments();
    QList<QUuid> ids;
    for (const ChatComposeAttachment& attachment : pending)
        ids.append(attachment.id);
    if (ids == m_shownAttachments)
        return;
    m_shownAttachments = ids;
    // Chips of attachments still pending are kept, so their thumbnails are not decoded again.
    QList<AttachmentChip*> kept;
    for (AttachmentChip* chip : std::as_const(m_chips)) {
        if (ids.contains(chip->attachment().id))
            kept.append(chip);
        else
            chip->deleteLater();
    }
    m_chips.clear();
    for (int index = 0; index < pending.size(); ++index) {
        AttachmentChip* chip = nullptr;
        for (AttachmentChip* candidate : std::as_const(kept))
            if (candidate->attachment().id == pending[index].id)
                chip = candidate;
        if (!chip) {
            chip = new AttachmentChip(pending[index], m_attachmentsRow);
            const QUuid id = pending[index].id;
            connect(
                chip, &AttachmentChip::removeClicked, this, [this, id] { removeAttachment(id); });
        }
        m_attachmentsLayout->insertWidget(index, chip);
        m_chips.append(chip);
    }
    m_attachmentsArea->setVisible(!pending.isEmpty());
    if (!pending.isEmpty())
        m_attachmentsArea->setFixedHeight(m_chips.first()->height());
}

void ComposerBar::appendAttachment(const ChatComposeAttachment& attachment)
{
    if (!m_model)
        return;
    m_model->setAttachmentError(std::nullopt);
    QList<ChatComposeAttachment> pending = m_model->pendingAttachments();
    pending.append(attachment);
    m_model->setPendingAttachments(pending);
}

void ComposerBar::removeAttachment(const QUuid& id)
{
    if (!m_model)
        return;
    QList<ChatComposeAttachment> pending = m_model->pendingAttachments();
    pending.removeIf([&](const ChatComposeAttachment& attachment) { return attachment.id == id; });
    m_model->setPendingAttachments(pending);
    if (pending.isEmpty())
        m_model->setAttachmentError(std::nullopt);
}

void ComposerBar::send()
{
    if (!m_model)
        return;
    const QString trimmed = m_model->draft().trimmed();
    const QList<ChatComposeAttachment> attachments = m_model->pendingAttachments();
    if (trimmed.isEmpty() && attachments.isEmpty())
        return;
    const QString text = trimmed.isEmpty() ? QStringLiteral("[image]") : trimmed;
    // The composer is cleared before the send is awaited, so a slow send never sends twice.
    m_model->setDraft(QString());
    m_model->setPendingAttachments({});
    m_model->setAttachmentError(std::nullopt);
    if (!m_model->onSend)
        return;
    auto onSend = m_model->onSend;
    Vorix::startDetached(
        this, [onSend, text, attachments]() { return onSend(text, attachments); },
        QStringLiteral("chat send"));
    Q_EMIT sent();
}

void ComposerBar::stopStreaming()
{
    if (!m_model || !m_model->onCancelStream || !m_model->selectedSessionID())
        return;
    auto cancel = m_model->onCancelStream;
    const QString session = *m_model->selectedSessionID();
    Vorix::startDetached(
        this, [cancel, session]() { return cancel(session); }, QStringLiteral("chat stop"));
}

void ComposerBar::cancelQueuedFollowUp(int index)
{
    if (m_model && m_model->selectedSessionID() && m_model->onCancelQueuedFollowUp)
        m_model->onCancelQueuedFollowUp(*m_model->selectedSessionID(), index);
}

void ComposerBar::captureScreen()
{
    if (m_captureInFlight || !m_model)
        return;
    m_captureInFlight = true;
    refresh();
    const std::optional<QString> helper = m_model->perceptionHelperPath;
    QPointer<ComposerBar> self(this);
    Vorix::startDetached(
        this,
        [self, helper]() -> QCoro::Task<void> {
            std::optional<QString> error;
            std::optional<ChatComposeAttachment> attachment;
            try {
                // The whole screen: the helper refuses "frontmost_window", and at this moment
                // the frontmost window is this one anyway.
                const PerceptionInvoker::CaptureResponse response
                    = co_await PerceptionInvoker(helper).capture(PerceptionInvoker::Level::glance,
                        PerceptionInvoker::Target::screen, std::nullopt, std::nullopt, 10.0);
                if (!response.ok) {
                    qCWarning(lcUI)
                        << "screen capture failed:" << response.errorMessage().value_or(QString());
                    error = VorixL10n::text(Key::chatCaptureFailed);
                } else
                    attachment = response.attachment();
            } catch (const PerceptionInvoker::InvocationError& failure) {
                qCWarning(lcUI) << "screen capture failed:" << failure.message();
                error = VorixL10n::text(Key::chatCaptureFailed);
            } catch (const Vorix::VorixError& failure) {
                qCWarning(lcUI) << "screen capture failed:" << failure.description();
                error = VorixL10n::text(Key::chatCaptureFailed);
            }
            if (!self)
                co_return;
            self->m_captureInFlight = false;
            if (error && self->m_model)
                self->m_model->setAttachmentError(error);
            if (attachment)
                self->appendAttachment(*attachment);
            self->refresh();
        },
        QStringLiteral("chat capture"));
}

void ComposerBar::appendDecoded(QList<PasteboardReader::Candidate> candidates,
    ChatComposeAttachment::Kind kind, bool reportNothing, QString textFallback)
{
    QPointer<ComposerBar> self(this);
    Vorix::startDetached(
        this,
        [self, candidates = std::move(candidates), kind, reportNothing,
            textFallback]() -> QCoro::Task<void> {
            const std::optional<PasteboardReader::DecodedAttachment> decoded
                = co_await PasteboardReader::decodeFirst(candidates);
            if (!self)
                co_return;
            if (decoded) {
                ChatComposeAttachment attachment;
                attachment.id = QUuid::createUuid();
                attachment.kind = kind;
                attachment.imageDataURL = decoded->dataURL;
                self->appendAttachment(attachment);
            } else if (!textFallback.isEmpty()) {
                // Nothing decoded: the paste goes to the text after all.
                self->m_input->insertPlainText(textFallback);
            } else if (reportNothing && self->m_model) {
                self->m_model->setAttachmentError(QStringLiteral("No image on clipboard"));
            }
        },
        QStringLiteral("chat image"));
}

void ComposerBar::pasteFromClipboard()
{
    QList<PasteboardReader::Candidate> candidates
        = PasteboardReader::clipboardCandidates(QGuiApplication::clipboard()->mimeData());
    if (candidates.isEmpty()) {
        if (m_model)
            m_model->setAttachmentError(QStringLiteral("No image on clipboard"));
        return;
    }
    appendDecoded(std::move(candidates), ChatComposeAttachment::Kind::pastedImage, true);
}

bool ComposerBar::takeImagePaste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QList<PasteboardReader::Candidate> candidates = PasteboardReader::clipboardCandidates(data);
    if (candidates.isEmpty())
        return false;
    appendDecoded(std::move(candidates), ChatComposeAttachment::Kind::pastedImage, false,
        data && data->hasText() && !data->hasUrls() ? data->text() : QString());
    return true;
}

void ComposerBar::handleDrop(const QMimeData* data)
{
    // Each item decodes on its own and lands when it is ready.
    for (QList<PasteboardReader::Candidate>& item : PasteboardReader::dropItems(data))
        appendDecoded(std::move(item), ChatComposeAttachment::Kind::droppedImage, false);
}

void ComposerBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (PasteboardReader::dropHasImages(event->mimeData()))
        event->acceptProposedAction();
}

void ComposerBar::dropEvent(QDropEvent* event)
{
    // The bytes are copied out now: the drop's data is gone after this event.
    handleDrop(event->mimeData());
    event->acceptProposedAction();
}

void ComposerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VorixTheme::color(Role::bgElevated));
}
