#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;
class SessionEmojiFrequencyStore;
class SessionEmojiGrid;
class VorixIconButton;
class VorixSearchField;

// The full emoji picker of one session, 336 by 420: a title bar with a remove button (when the
// session has an emoji) and a close button, a search field, the scrolling sections (the most
// used emojis, then the catalogue's categories) and a bar of category tabs that jump to a
// section. It changes nothing itself: a pick is counted in the frequency store, then handed to
// `onSelect`, then `onDismiss` asks the caller to close it. Escape only dismisses. Callers show
// it as a popup, which closes on a click outside; `onDismiss` then runs too, once.
// By keyboard: Tab goes from the title bar's buttons to the search field, the grid (worked with
// the arrows, Return or Space picks) and the category tabs, and from the last tab round to the
// title bar; Shift+Tab goes the same way back. Down in the search field enters the
// grid and Up from its first row goes back, typing on the grid searches, and a tab pressed from
// the keyboard takes the keyboard to its section's first cell.
class VorixSessionEmojiPicker : public QFrame
{
    Q_OBJECT
public:
    VorixSessionEmojiPicker(std::optional<QString> initialEmoji,
        SessionEmojiFrequencyStore* frequencyStore,
        std::function<void(std::optional<QString>)> onSelect, std::function<void()> onDismiss,
        QWidget* parent = nullptr);

    static constexpr int pickerWidth = 336;
    static constexpr int pickerHeight = 420;
    static constexpr int frequentLimit = 40;
    static inline const QString frequentSectionID = QStringLiteral("_frequent");

    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& text);
    void clearQuery() { setSearchQuery(QString()); }
    bool isSearching() const;
    const std::optional<QString>& scrollTarget() const { return m_scrollTarget; }
    // Scrolls the category's section to the top and makes its first cell the keyboard's; false
    // when it was the target already or is not shown.
    bool selectCategory(const QString& id);
    // Picks an emoji as a click on its cell does.
    void pick(const QString& emoji);
    void removeEmoji();
    void dismiss();

    // A pick goes out once: while a change of this session's emoji is on its way (this picker's
    // pick, or one made from the other session list) the grid and the remove button take no
    // press, which they show and a screen reader reads as unavailable, and a pick does nothing;
    // they are live again once it ended. `busy` says whether one is on its way; it is read now
    // and again whenever `source` (what keeps the changes on their way) has its properties
    // changed.
    void followBusy(QObject* source, std::function<bool()> busy);
    bool isBusy() const { return m_busy; }

    SessionEmojiGrid* grid() const { return m_grid; }
    QWidget* categoryBar() const { return m_tabs; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildSections();
    void updateBusy();

    std::optional<QString> m_initialEmoji;
    QPointer<SessionEmojiFrequencyStore> m_store;
    std::function<void(std::optional<QString>)> m_onSelect;
    std::function<void()> m_onDismiss;
    QString m_searchQuery;
    std::optional<QString> m_scrollTarget;
    bool m_dismissed = false;
    bool m_busy = false;
    QPointer<QObject> m_busySource;
    std::function<bool()> m_busyNow;
    QWidget* m_remove = nullptr;
    VorixSearchField* m_search = nullptr;
    VorixIconButton* m_clear = nullptr;
    SessionEmojiGrid* m_grid = nullptr;
    QWidget* m_tabs = nullptr;
    QWidget* m_tabsDivider = nullptr;
};
