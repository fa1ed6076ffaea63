#pragma once

#include <QString>

#include <optional>

// The inline rename of one sidebar row at a time: the row being renamed, the one draft of the
// whole sidebar and whether the field should hold the keyboard focus. Return, the loss of focus
// and Escape each end a rename; when several of them fire for one edit (a line edit reports
// Return both as returnPressed and as editingFinished, and again when the focus leaves), only
// the first counts, because every later one no longer finds its row being renamed.
class SidebarRenameState
{
public:
    // A rename to send: the session and its new, trimmed title.
    struct Request
    {
        QString sessionID;
        QString title;
        bool operator==(const Request&) const = default;
    };

    const std::optional<QString>& renamingSessionID() const { return m_renamingSessionID; }
    const QString& draft() const { return m_draft; }
    bool wantsFocus() const { return m_focused; }
    bool isRenaming(const QString& sessionID) const { return m_renamingSessionID == sessionID; }

    // Starts renaming a row with its whole title as the draft; another row's rename is dropped.
    void begin(const QString& sessionID, const QString& title);
    void setDraft(const QString& draft) { m_draft = draft; }

    // Return, or the focus left the field. Ends the rename of that row and gives the request to
    // send: none when the row is not being renamed, or the trimmed draft is empty or unchanged.
    std::optional<Request> commit(const QString& sessionID, const QString& currentTitle);
    // The field's focus changed; losing it commits as Return does.
    std::optional<Request> focusChanged(
        bool focused, const QString& sessionID, const QString& currentTitle);
    // Escape: ends any rename and sends nothing.
    void cancel();

private:
    std::optional<QString> m_renamingSessionID;
    QString m_draft;
    bool m_focused = false;
};
