#include "VorixSheet.h"

#include "VorixAnnouncer.h"
#include "VorixBusyControl.h"
#include "VorixLabel.h"
#include "VorixPrimaryButton.h"
#include "VorixReturnKey.h"
#include "VorixSecondaryButton.h"
#include "VorixStateNotice.h"
#include "VorixTabOrder.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/AsyncKit.h"
#include "VorixUI/Theme/GeneratedDesignTokens.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {
constexpr int sheetPadding = int(GeneratedDesignTokens::Space::space6);
constexpr int sheetSpacing = int(GeneratedDesignTokens::Space::space3);
constexpr int sheetMinimumWidth = 420;
} // namespace

VorixSheet::VorixSheet(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // The control that opened the sheet (or had the focus when it appeared unasked) gets the
    // focus back when it closes.
    m_returnFocusTo.set(QApplication::focusWidget());
    setWindowTitle(title);
    setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    // The sheet's least width is a floor inside its layout, not a minimum set on the window: a
    // minimum set on the window would keep the layout from widening it for content that needs
    // more (a longer language), which would then be squeezed and cut off.
    outer->addStrut(sheetMinimumWidth - 2 * sheetPadding);
    outer->setSpacing(sheetSpacing + 4);

    m_title = new VorixLabel(title, VorixFont::system(18, QFont::DemiBold), ColorRole::text, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setWordWrap(true);
    outer->addWidget(m_title);

    m_body = new QVBoxLayout;
    m_body->setSpacing(sheetSpacing);
    outer->addLayout(m_body, 1);

    m_error = new VorixStateNotice(VorixL10n::text(VorixL10n::Key::commonError), QString(),
        VorixStateNotice::Tone::danger, this);
    m_error->setObjectName(QStringLiteral("sheetError"));
    m_error->hide();
    outer->addWidget(m_error);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(sheetSpacing);
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);
    // Rows come before buttons in the Tab chain, whichever a concrete sheet made first.
    VorixTabOrder::keep(this);
}

void VorixSheet::keepTexts(std::function<void()> apply)
{
    apply();
    m_textSetters.push_back(std::move(apply));
}

void VorixSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_error->setTitle(VorixL10n::text(m_errorTitle));
        updateGoneTexts();
        for (const std::function<void()>& apply : m_textSetters)
            apply();
    }
    QDialog::changeEvent(event);
}

void VorixSheet::setTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

QString VorixSheet::title() const { return m_title->text(); }

void VorixSheet::addRow(QWidget* row) { m_body->addWidget(row); }

VorixPrimaryButton* VorixSheet::addPrimaryButton(const QString& label)
{
    auto* button = new VorixPrimaryButton(label, false, false, std::nullopt, this);
    m_buttons->addWidget(button);
    m_primary = button;
    return button;
}

VorixPrimaryButton* VorixSheet::addDestructiveButton(const QString& label)
{
    auto* button = new VorixPrimaryButton(label, false, false, std::nullopt, this);
    button->setDestructive(true);
    m_buttons->addWidget(button);
    m_subjectWrites.append(button);
    return button;
}

VorixSecondaryButton* VorixSheet::addSecondaryButton(const QString& label)
{
    auto* button = new VorixSecondaryButton(label, std::nullopt, this);
    m_buttons->addWidget(button);
    return button;
}

void VorixSheet::setError(const std::optional<QString>& message, VorixL10n::Key title)
{
    if (message) {
        m_errorTitle = title;
        m_error->setTitle(VorixL10n::text(title));
        m_error->setDescription(*message);
        m_error->show();
        // The layout holds the window only to its least size: make room for the whole notice
        // here rather than let it overlap the rows.
        if (isWindow() && isVisible()) {
            const QSize wanted = size().expandedTo(sizeHint());
            if (wanted != size())
                resize(wanted);
        }
    } else {
        m_error->setDescription(QString());
        m_error->hide();
    }
}

std::optional<QString> VorixSheet::error() const
{
    if (m_error->isHidden())
        return std::nullopt;
    return m_error->description();
}

void VorixSheet::keyPressEvent(QKeyEvent* event)
{
    // Return presses the focused push button, as in a platform dialog; with the focus anywhere
    // else it confirms with the primary button. A destructive button is never the primary one
    // and Return never presses it, even focused: a stray Return destroys nothing. Fields that
    // take Return themselves (multi-line text) never pass it up.
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With its item gone the sheet has nothing to confirm: Return presses only a focused button
    // left live (Cancel), never the primary one.
    if (confirm && event->modifiers() == Qt::NoModifier && m_subjectGone
        && !qobject_cast<QAbstractButton*>(focusWidget())) {
        event->accept();
        return;
    }
    if (confirm && event->modifiers() == Qt::NoModifier) {
        auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        if (focused && !focused->isCheckable()) {
            if (VorixReturnKey::presses(focused) && !(m_saving && focused == saveButton()))
                focused->click();
            return;
        }
        if (m_returnPressesPrimary && m_primary && m_primary->isVisible() && m_primary->isEnabled()
            && !m_primary->isDisabledLook() && !m_primary->isLoading()
            && !(m_saving && m_primary == saveButton())) {
            m_primary->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void VorixSheet::showEvent(QShowEvent* event)
{
    if (!m_returnFocusTo.control() || m_returnFocusTo.control()->window() == this)
        m_returnFocusTo.set(QApplication::focusWidget());
    if (m_returnFocusTo.control() && m_returnFocusTo.control()->window() == this)
        m_returnFocusTo.set(nullptr);
    // The first control in reading order takes the focus, so the chain must stand before the
    // window is activated.
    VorixTabOrder::follow(this);
    QDialog::showEvent(event);
    // A sheet that appears unasked (a credential request) takes the keyboard too.
    takeActivation();
    if (QWidget* behind = parentWidget() ? parentWidget()->window() : nullptr;
        behind && behind != m_blocked) {
        if (m_blocked)
            m_blocked->removeEventFilter(this);
        m_blocked = behind;
        behind->installEventFilter(this);
    }
    // Opened while the user works from the keyboard, the sheet shows the ring on the control
    // that takes the focus, as the window behind it did.
    if (QWidget* behind = parentWidget() ? parentWidget()->window() : nullptr;
        behind && behind->testAttribute(Qt::WA_KeyboardFocusChange))
        setAttribute(Qt::WA_KeyboardFocusChange);
}

void VorixSheet::takeActivation()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible()) {
                raise();
                activateWindow();
            }
        },
        Qt::QueuedConnection);
}

bool VorixSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_blocked && event->type() == QEvent::WindowActivate && isVisible()
        && windowModality() != Qt::NonModal)
        takeActivation();
    return QDialog::eventFilter(watched, event);
}

void VorixSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Hidden with the window behind (minimised), not closed: nothing to give back yet.
    if (event->spontaneous())
        return;
    // The opener, or what stands for it now (its view rebuilt or hid it, the layout switched).
    QPointer<QWidget> target = m_returnFocusTo.target();
    m_returnFocusTo.set(nullptr);
    if (!target)
        return;
    // Set now and once more after the window behind is active again, so its activation does not
    // hand the focus to whatever it would pick itself.
    const auto giveBack = [target] {
        if (target && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    };
    giveBack();
    QMetaObject::invokeMethod(target, giveBack, Qt::QueuedConnection);
}

void VorixSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VorixTheme::color(ColorRole::surfaceRaised));
}

void VorixSheet::setSaveButton(QAbstractButton* button) { m_saveButton = button; }

QAbstractButton* VorixSheet::saveButton() const
{
    if (m_saveButton)
        return m_saveButton;
    return m_primary;
}

void VorixSheet::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    QAbstractButton* button = saveButton();
    if (!button)
        return;
    // The primary button shows its spinner and takes no press; any other save button is busy
    // for the time. Either keeps the focus.
    if (auto* primary = qobject_cast<VorixPrimaryButton*>(button))
        primary->setLoading(saving);
    else
        VorixBusyControl::setBusy(button, saving);
}

void VorixSheet::closeOnceSaved(QObject* owner, const QPointer<VorixSheet>& sheet,
    std::function<QCoro::Task<std::optional<QString>>()> save, std::function<void()> saved,
    const QString& label, std::function<VorixL10n::Key()> failureTitle)
{
    // The one check every sheet's write passes: a save that reaches here while the sheet's write
    // is on its way sends nothing more. Its save button is busy meanwhile, so only a call from
    // code comes this far (the button clicked from code, a sheet's own save called again).
    if (sheet && sheet->isSaving())
        return;
    // Nor does a save for an item that no longer exists: it would fail at best, or write the
    // item anew under the user.
    if (sheet && sheet->isSubjectGone())
        return;
    if (sheet) {
        sheet->setError(std::nullopt);
        sheet->setSaving(true);
    }
    // The write starts here (the task runs at once to its first wait); `save` lives as long as
    // the task, so what its closure holds outlives the write.
    Vorix::startDetached(
        owner,
        [sheet, save = std::move(save), saved = std::move(saved),
            failureTitle = std::move(failureTitle)]() -> QCoro::Task<void> {
            const std::optional<QString> failure = co_await save();
            if (!sheet)
                co_return;
            if (failure) {
                sheet->setSaving(false);
                sheet->setError(
                    *failure, failureTitle ? failureTitle() : VorixL10n::Key::commonError);
            } else {
                // Busy until it closes: the write is done, there is nothing more to send.
                saved();
            }
        },
        label);
}

void VorixSheet::setSubject(const QString& list, const QString& id)
{
    m_subjectList = list;
    m_subjectId = id;
}

void VorixSheet::followSubjects(
    const QWidget* owner, const QString& list, const QSet<QString>& present)
{
    if (!owner)
        return;
    for (VorixSheet* sheet : owner->findChildren<VorixSheet*>()) {
        if (sheet->m_subjectList == list && !sheet->m_subjectId.isEmpty()
            && !present.contains(sheet->m_subjectId))
            sheet->setSubjectGone();
    }
}

void VorixSheet::addSubjectWrite(QAbstractButton* button)
{
    if (button && !m_subjectWrites.contains(button))
        m_subjectWrites.append(button);
}

void VorixSheet::setSubjectGone()
{
    if (m_subjectGone)
        return;
    m_subjectGone = true;
    if (!m_goneNotice) {
        m_goneNotice
            = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::warning, this);
        m_goneNotice->setObjectName(QStringLiteral("sheetSubjectGone"));
        // At the head of the sheet, where it is seen and read first.
        if (auto* outer = qobject_cast<QVBoxLayout*>(layout()))
            outer->insertWidget(0, m_goneNotice);
    }
    updateGoneTexts();
    m_goneNotice->show();
    // The keyboard leaves a write before it is put away (Qt would hand it on to the next control
    // of the chain, which a second key would press); it rests on the notice, which says why.
    QList<QAbstractButton*> writes;
    if (QAbstractButton* save = saveButton())
        writes.append(save);
    for (const QPointer<QAbstractButton>& write : std::as_const(m_subjectWrites)) {
        if (write)
            writes.append(write);
    }
    const QWidget* focused = focusWidget();
    for (QAbstractButton* write : std::as_const(writes)) {
        if (focused && (focused == write || write->isAncestorOf(focused)))
            m_goneNotice->setFocus(Qt::OtherFocusReason);
    }
    for (QAbstractButton* write : std::as_const(writes))
        write->hide();
    if (isWindow() && isVisible()) {
        const QSize wanted = size().expandedTo(sizeHint());
        if (wanted != size())
            resize(wanted);
    }
    VorixAnnouncer::announce(this, m_goneNotice->accessibleName());
}

void VorixSheet::updateGoneTexts()
{
    if (!m_goneNotice)
        return;
    m_goneNotice->setTitle(VorixL10n::text(VorixL10n::Key::sheetSubjectGoneTitle));
    m_goneNotice->setDescription(VorixL10n::text(VorixL10n::Key::sheetSubjectGoneBody));
    VorixKeyboardPlace::mark(m_goneNotice, m_goneNotice->accessibleName());
}
