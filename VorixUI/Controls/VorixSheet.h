#pragma once

#include "Core/L10n/VorixL10nKey.h"
#include "VorixKeyboardPlace.h"

#include <QCoro/QCoroFwd>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QtContainerFwd>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;
class VorixLabel;
class VorixPrimaryButton;
class VorixSecondaryButton;
class VorixStateNotice;

// The one frame every sheet fills: a title row, a body column with the standard padding and
// spacing, an error notice above a button row. A sheet is window-modal over its parent and opened
// with open(), never exec(); it deletes itself when closed. It never closes itself on failure: a
// concrete sheet shows the error with setError() and stays open. Concrete sheets only add rows
// and buttons and wire their actions.
class VorixSheet : public QDialog
{
    Q_OBJECT
public:
    explicit VorixSheet(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

    // Adds a row to the body, below what is there; the sheet takes ownership.
    void addRow(QWidget* row);
    QVBoxLayout* bodyLayout() const { return m_body; }

    // Buttons sit at the trailing end of the button row in the order added. Escape closes the
    // sheet unless the caller disconnects or disables the cancel button. Return presses the
    // focused button, or the primary button when no button has the focus.
    VorixPrimaryButton* addPrimaryButton(const QString& label);
    VorixSecondaryButton* addSecondaryButton(const QString& label);
    // A filled red button for an answer that destroys something. Return never presses it: it
    // takes a deliberate click (or Space once it has the focus).
    VorixPrimaryButton* addDestructiveButton(const QString& label);
    // Whether Return with no button focused presses the primary button (it does unless turned
    // off, for a sheet whose primary button is not the answer to its question).
    void setReturnPressesPrimary(bool presses) { m_returnPressesPrimary = presses; }

    // Runs `apply` now and again after every language change while the sheet is open, so the
    // texts it sets (the title, rows, buttons) follow the language the user picks.
    void keepTexts(std::function<void()> apply);

    // Shows an error above the buttons, or hides it for nullopt. Texts are shown as plain text.
    // The notice is titled as what it is: by default a failure ("Something went wrong."); a
    // refusal of what the user typed names what to check instead.
    void setError(
        const std::optional<QString>& message, VorixL10n::Key title = VorixL10n::Key::commonError);
    std::optional<QString> error() const;

    // The one way a sheet writes what it holds. A write goes out once per press: while one is on
    // its way the sheet is saving, and its save button shows that it is busy and takes no press
    // (nor Return) from this call on; a second call for the sheet meanwhile, from code, sends
    // nothing. `save` starts the write; the sheet stays open with what was typed, the error shown
    // is cleared now, a failure is shown when it ends and makes the save button live again, and
    // `saved` runs once the backend took it. The work is `owner`'s and runs to its end whether or
    // not the sheet is still there; nothing is shown when the sheet is gone by then. `label` names
    // the work in the log. `failureTitle`, when given, titles the failure shown once the write
    // ended (a refusal of what was typed names what to check); otherwise it is shown as a failure.
    static void closeOnceSaved(QObject* owner, const QPointer<VorixSheet>& sheet,
        std::function<QCoro::Task<std::optional<QString>>()> save, std::function<void()> saved,
        const QString& label, std::function<VorixL10n::Key()> failureTitle = {});
    // Whether a write started by closeOnceSaved is on its way.
    bool isSaving() const { return m_saving; }
    // The button that starts the sheet's write: the primary button unless set otherwise.
    void setSaveButton(QAbstractButton* button);
    QAbstractButton* saveButton() const;

    // Where the keyboard goes back when the sheet closes, however it closes: the control that
    // opened it (or had the keyboard when it appeared unasked) unless set here; when that control
    // is gone or hidden by then, the control built anew for the same thing, else the place around
    // where it stood (VorixKeyboardPlace::Spot), never the window's first control. None leaves it
    // to whatever an answer in the sheet gave it to (a composer that asked for it).
    void setReturnFocusTo(QWidget* control) { m_returnFocusTo.set(control); }

    // A sheet opened on one item of a list that a refresh or a live event changes: `list` names
    // the list (the kind of item), `id` the item in it. The list's view follows its items with
    // followSubjects(), so the sheet learns when its item goes away under it.
    void setSubject(const QString& list, const QString& id);
    // Every sheet open below `owner` on an item of `list` that `present` (the list as just read,
    // or as left by a live event) no longer holds learns that its item is gone. Call it only with
    // a list that was read: a failed read says nothing about what was deleted.
    static void followSubjects(
        const QWidget* owner, const QString& list, const QSet<QString>& present);
    // The item the sheet acts on no longer exists (deleted elsewhere). The sheet stays open with
    // every field as the user left it, says so in a notice (read out at once), and writes nothing
    // more: its save button and every write on the item are put away and refused, also from code
    // (closeOnceSaved sends nothing). The keyboard stays where it is unless it was on a write put
    // away; then it rests on the notice, a place that presses nothing. A write already on its way
    // ends as it does.
    void setSubjectGone();
    bool isSubjectGone() const { return m_subjectGone; }
    // A button that writes to the sheet's item besides its save button and destructive buttons
    // (a move, a delete made another way): put away with them once the item is gone.
    void addSubjectWrite(QAbstractButton* button);

    // Raises an already open sheet, or opens the one `make` builds. `slot` remembers the sheet
    // so a second request for the same sheet brings it forward instead of opening another.
    template <typename Sheet, typename Make>
    static Sheet* raiseOrOpen(QPointer<Sheet>& slot, Make make)
    {
        if (!slot) {
            slot = make();
            slot->open();
        }
        slot->raise();
        slot->activateWindow();
        return slot;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The window the sheet blocks made active (by the window manager, as it may be when another
    // sheet over it closes): the sheet takes the activation back, since that window drops every
    // key while the sheet is open.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSaving(bool saving);
    void updateGoneTexts();
    // Raises the sheet and asks for its activation once the event loop has shown it.
    void takeActivation();

    VorixLabel* m_title = nullptr;
    QVBoxLayout* m_body = nullptr;
    VorixStateNotice* m_error = nullptr;
    VorixL10n::Key m_errorTitle = VorixL10n::Key::commonError;
    QHBoxLayout* m_buttons = nullptr;
    VorixPrimaryButton* m_primary = nullptr;
    bool m_returnPressesPrimary = true;
    QPointer<QAbstractButton> m_saveButton;
    QList<QPointer<QAbstractButton>> m_subjectWrites;
    QString m_subjectList;
    QString m_subjectId;
    bool m_subjectGone = false;
    VorixStateNotice* m_goneNotice = nullptr;
    bool m_saving = false;
    std::vector<std::function<void()>> m_textSetters;
    VorixKeyboardPlace::Spot m_returnFocusTo;
    // The window behind, which the sheet blocks while it shows.
    QPointer<QWidget> m_blocked;
};
