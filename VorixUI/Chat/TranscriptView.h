#pragma once

#include "TranscriptBody.h"
#include "TranscriptHeightIndex.h"
#include "TranscriptRowActions.h"
#include "TranscriptRowLayout.h"
#include "TranscriptSelection.h"

#include "Core/Chat/ChatTranscriptItem.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ContinuousAnimation;
class JumpToLatestButton;
class QMenu;
class QAccessibleInterface;
class QMouseEvent;
class QTimer;
class QVariantAnimation;
class QWheelEvent;
class TranscriptCodeCopies;
class TranscriptIslands;

// The transcript list of the chat column: one painted row per transcript entry, in a scroll area
// that opens at the end and follows new content while the reader is within 40 pixels of it.
//
// No row is a widget. Every row has a height, estimated from its text until the row comes near
// the viewport and is laid out; the heights sit in a Fenwick tree, so a session of ten thousand
// messages opens as fast as a short one. The position is kept as an anchor (the row at the top
// and the offset into it), so rows laid out above the viewport, or older messages put in front,
// never move what the reader sees. A streamed delta lays out and repaints only the row it grew.
//
// Rows are matched by their identifiers across updates: a row whose value did not change keeps
// its layout, and hover, copy feedback and open disclosures follow the row, not its position.
// The keyboard's place and a selection follow the text itself: rows that replace others under
// another identifier, or the same identifier over another stretch of text, carry them along or
// let go of them with a focus event (see followReplacedRows), never leave them on other text.
// Pulses, spinners and the indeterminate bar of the rows in view move on one timer that runs only
// while such a row is shown, and repaint only their own rectangles.
class TranscriptView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TranscriptView(QWidget* parent = nullptr);
    ~TranscriptView() override;

    // The rows of the shown session, in order. The rows before `firstChangedRow` are those of the
    // previous call, unchanged (the caller knows): only the rest is compared, so a change at the
    // end of a long session costs what it changes.
    void setEntries(const QList<ChatTranscriptEntry>& entries, qsizetype firstChangedRow = 0);
    // The load-older row above the first entry: shown while older messages exist or load.
    // `busy`: the transcript's own load runs, so no older page can be asked for yet. When
    // asking becomes possible again with the row in view, it asks again.
    void setLoadOlder(bool hasMoreOlderMessages, bool isLoadingOlderMessages, bool busy = false);
    // Another session: the list starts over at its end, without animation.
    void setSessionIdentity(const QString& identity);
    void setRowContext(const TranscriptRowContext& context);
    const TranscriptRowContext& rowContext() const { return m_context; }

    // Within 40 pixels of the end (always true while everything fits).
    bool isAtBottom() const { return m_atBottom; }
    // Scrolls so the last row's bottom meets the viewport's bottom.
    void scrollToLatest(bool animated);

    int rowCount() const { return int(m_rows.size()); }
    QString rowID(int row) const;
    int rowIndex(const QString& id) const { return m_index.value(id, -1); }
    // The row's rectangle in viewport coordinates (it may lie outside the viewport).
    QRect rowRect(const QString& id) const;
    // The row at a point in viewport coordinates; -1 between rows and outside them.
    int rowAt(const QPoint& point) const { return rowAtViewportPoint(point); }
    // Short: who wrote the row, when, and its first line. The whole text is read through the
    // row's accessibility element.
    QString rowAccessibleName(int row) const;
    // The content offset at the top of the viewport and the content's whole height.
    qint64 position() const { return m_top; }
    qint64 contentHeight() const;
    // Row layouts held right now (the rows near the viewport), for the benchmark and the tests.
    int layoutCount() const { return m_layoutCount; }
    bool loadOlderRowShown() const { return m_hasMore || m_loadingOlder; }
    bool isLoadingOlder() const { return m_loadingOlder; }
    // The load-older row in viewport coordinates.
    QRect loadOlderRect() const;
    // Where its spinner turns while older messages load: all a step of the spinner repaints.
    QRectF loadOlderSpinnerRect() const;
    JumpToLatestButton* jumpButton() const { return m_jump; }

    // "Copy message" of a row: its plain text to the clipboard and the copied feedback.
    void copyRow(const QString& id);
    bool copyFeedbackShown(const QString& id) const { return m_copyFeedback.contains(id); }
    // The row under the pointer.
    QString hoveredRowID() const { return m_hovered; }
    // The row the keyboard is on (Up, Down, PageUp, PageDown, Home and End move it); empty
    // before the first key.
    QString currentRowID() const { return m_current; }
    const ChatTranscriptEntry& entry(int row) const { return m_rows[size_t(row)].entry; }
    // The context menu of a row, at the row.
    void showRowMenu(const QString& id);
    // The accessibility element of a row, made on first use and kept until the row goes.
    QAccessibleInterface* accessibleRow(int row) const;
    // Changes with every new value, view state or width of the row, so what is derived from the
    // row (the text a screen reader reads) knows when to be made again.
    quint64 rowVersion(const QString& id) const;
    // The row's layout for reading it: its own when it has one, else one made for the asking
    // and kept until another row is asked for. Null for a row that is gone.
    const TranscriptRowLayout* readingLayout(const QString& id) const;
    // Scrolls the row into view, as the keyboard does when it moves onto it.
    void scrollRowIntoView(const QString& id);

    // Open disclosures and running cancels, by row; the default state for a row never touched.
    TranscriptRowViewState viewState(const QString& id) const { return m_viewStates.value(id); }
    // Opens or closes the row's disclosure (a card, a reasoning box), as a click on its header.
    void toggleExpanded(const QString& id);
    // Whether the row has a disclosure to open or close.
    bool rowHasDisclosure(const QString& id) const;
    // Shows or hides the raw prompt inside an open continuation card.
    void togglePrompt(const QString& id);
    // What a click on the region at `point` (viewport coordinates) does; false outside regions.
    bool activateRegion(const QPoint& point);
    // The row's layout when it has one now (rows near the viewport).
    const TranscriptRowLayout* rowLayout(const QString& id) const;
    // Whether something in view pulses or turns right now.
    bool isAnimating() const;

    // Text selected with the mouse, possibly across rows: each row's part on its own, the parts
    // joined by a blank line; empty without a selection.
    QString selectedText() const;
    bool hasSelection() const;
    void clearSelection();
    // Selects text as a drag would (assistive technology selects this way too).
    void setSelection(const TranscriptSelection& selection);
    const TranscriptSelection& selection() const { return m_selection; }

    // A code block's copy control: the block's code to the clipboard and its own copied state.
    void copyCode(const QString& rowID, int body, int block);
    TranscriptCodeCopies* codeCopies() const { return m_codeCopies; }
    TranscriptIslands* islands() const { return m_islands; }

    // What the row offers to press, in the order Tab goes through them.
    std::vector<TranscriptRowAction> rowActions(const QString& id) const;
    void triggerRowAction(const QString& id, int index);
    // The action of the current row that Tab has reached; -1 for the row itself.
    int currentAction() const { return m_currentAction; }

    // Whether a row shows text that can be selected (for tests and assistive technology).
    QString rowText(int row) const;

    // The sub-session actions of task report cards. A cancel answers an error text when it
    // failed; the card then shows it. Absent: the card offers no such button.
    std::function<QCoro::Task<std::optional<QString>>(QString sessionID)> onCancelSubSession;
    std::function<QCoro::Task<void>(QString sessionID)> onOpenSubSession;

public Q_SLOTS:
    // Edit > Copy and Ctrl+C: the selection, or else the current row's message.
    void copy();

Q_SIGNALS:
    void loadOlderRequested();
    // A row's changed text was announced to assistive technology (at most every 500 ms a row).
    void rowTextAnnounced(const QString& rowID);
    void atBottomChanged(bool atBottom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Row
    {
        explicit Row(ChatTranscriptEntry value)
            : entry(std::move(value))
        {
        }
        ChatTranscriptEntry entry;
        std::unique_ptr<TranscriptRowLayout> layout;
        // Without the gap below the row.
        int height = 0;
        // The height is the laid-out one at this width (else an estimate).
        int exactWidth = -1;
        quint64 lastUsed = 0;
        // See rowVersion().
        quint64 version = 0;
        // The layout holds emoji not measured yet: it is made again once they are.
        bool awaitsEmoji = false;
    };

    int headerHeight() const;
    qint64 rowTop(int row) const;
    // What "Copy message" copies for a row: for a piece of a long text, the whole text; `row`
    // is moved to the text's first piece.
    std::optional<QString> copyText(int& row) const;
    qint64 maxTop() const;
    int rowAtContentY(qint64 y) const;
    void rebuildHeights();
    // Rows from `first` on replaced by the entries from `first` on; the ones before stay.
    // `finished`: the replies whose live row went; `created`: the rows new to assistive
    // technology.
    void replaceTail(const QList<ChatTranscriptEntry>& entries, int first,
        std::vector<int>& changed, QStringList& finished, QList<int>& created);
    // A row's layout dropped (its value or width changed); the height stays as the estimate.
    void dropLayout(Row& row);
    void updateAnchor();
    void restoreFromAnchor();
    // Whether the view keeps the end of the transcript in view (or moves to a new last row).
    // Never while the keyboard is on a control of a row (a link, a copy button): that stays where
    // it is as the rows grow below it, as when the reader scrolls away from the end.
    bool followsEnd() const;
    bool keyboardOnAControl() const;
    // Lays out the rows the viewport shows; true when a height changed.
    bool layOutVisibleRows();
    bool layOutRow(int row);
    void evictLayouts();
    // Drops some layouts of rows more than two screens from the viewport; true while more remain.
    bool dropFarLayouts();
    void scheduleIdleLayout();
    void idleLayout();
    void setTop(qint64 top, bool repaint);
    void syncScrollBar();
    void updateBottomState();
    void checkLoadOlderTrigger();
    void placeJumpButton();
    void repaintRow(const QString& id);
    void setHovered(const QString& id);
    int rowAtViewportPoint(const QPoint& point) const;
    // From the keyboard, the menu opens with its first item current. `link`: the address of the
    // link the menu is for (under the pointer, or reached by Tab); empty for none.
    void showContextMenu(const QPoint& position, bool fromKeyboard, const QString& link);
    void invalidateLayouts();
    // After a change of heights or size: the anchor kept, visible rows laid out, all repainted.
    void settle();
    void dropAccessibleRows(bool all);
    void moveCurrentRow(int step);
    // PageUp and PageDown: the current row a page up or down.
    void moveCurrentPage(int direction);
    // The keyboard onto the row (and onto its control `action`), scrolled into view.
    void setCurrentRow(int row, int action = -1);
    // Scrolls the current row's control that Tab has reached fully into view, as far as it fits.
    void scrollCurrentActionIntoView();
    // Opens a link of a message's text as a click does: only web and mail addresses open, and
    // one that nothing takes is said so in the window.
    void openLink(const QString& href);
    // Lays the row out again after its view state changed, keeping what the reader sees.
    void relayoutRow(const QString& id);
    void flipViewState(const QString& id, bool TranscriptRowViewState::*flag);
    // Tells assistive technology that a disclosure of the row opened or closed: the control
    // that opens it and, for the card, the row.
    void announceDisclosure(const QString& id, bool TranscriptRowViewState::*flag);
    QCoro::Task<void> cancelSubSession(QString rowID, QString sessionID);
    void runRegion(const QString& id, const TranscriptRowLayout::Region& region);
    void updateAnimation();
    void advanceFrame();
    void animationStep();

    // Pointer handling: selection, links, code copy controls, sideways scrolling.
    struct PointerHit
    {
        int row = -1;
        const TranscriptRowLayout* layout = nullptr;
        QPointF local; // row coordinates
        int body = -1; // the body under the point
        QPointF bodyLocal;
        TranscriptBody::Hit hit;
    };
    PointerHit hitAt(const QPoint& point) const;
    const TranscriptRowLayout* layoutFor(int row) const;
    TranscriptSelection::Place placeAt(const QPoint& point) const;
    bool pointerPress(QMouseEvent* event);
    void pointerMove(QMouseEvent* event);
    bool pointerRelease(QMouseEvent* event);
    bool pointerDoubleClick(QMouseEvent* event);
    bool wheelSideways(QWheelEvent* event);
    // Left and Right move the wide code block or table of the current row that is in view.
    bool keySideways(int direction);
    void updatePointerCursor(const QPoint& point);
    void autoScrollStep();
    void repaintSelection(const TranscriptSelection& selection);
    // Puts the selected text in the X primary selection, where the platform has one.
    void publishPrimarySelection() const;
    void paintBodyState(int row, int body, TranscriptBodyDrawState& state) const;
    // The address of the link at a point, empty where there is none.
    QString linkAt(const QPoint& position) const;
    // Adds "Copy link address" for `link` to the menu.
    void addLinkItems(const QString& link, QMenu* menu);
    void showLinkToolTip(const QPoint& point, const QPoint& global);
    // Accessibility: new and removed rows, and the streamed row's text.
    // The rows not among `before` (identifiers), when assistive technology listens.
    QList<int> createdRows(const QSet<QString>& before) const;
    // The rows made at these places, each told as created unless they are too many at once;
    // once laid out, so that where they stand is known.
    void announceCreated(const QList<int>& rows);
    void announceChanged(const QString& id);
    // Whether a reader may be at the row: on the screen, the keyboard's row or where the
    // selection ends.
    bool readerMayBeAt(int row) const;
    // Whether the row is part of a reply that still arrives (or a message still streaming).
    bool rowStreams(int row) const;
    // The live rows of these replies (message identifiers) went: their text is told whole.
    void announceFinished(const QStringList& replies);
    void announcePending();
    // Tells assistive technology where the keyboard is: the current row, or the control of it
    // that Tab has reached.
    void announceFocus();
    // The text selection as assistive technology sees it changed in these rows.
    void announceSelection(const TranscriptSelection& before);
    // A new value, view state or width for the row: what was derived from it is stale.
    void touch(Row& row) { row.version = ++m_versionClock; }
    // Moves the widget rows near the viewport over their rows and hides the others.
    void placeIslands();
    // After rows went: their widget rows go, and a selection that began or ends in one.
    void dropGoneRowState();
    // The rows the user's place is in (the keyboard's row, the selection's two ends, the row at
    // the top of the viewport), as they stood before the rows are replaced.
    struct HeldRows
    {
        std::optional<ChatTranscriptEntry> current;
        std::optional<ChatTranscriptEntry> anchor;
        std::optional<ChatTranscriptEntry> focus;
        // The row at the top of the viewport, and its height then.
        std::optional<ChatTranscriptEntry> top;
        int topHeight = 0;
        // Where each of these rows stood.
        QHash<QString, int> rowAt;
    };
    HeldRows heldRows() const;
    // Once rows are replaced: the user's place follows the text it was on (see the mechanism).
    void followReplacedRows(const HeldRows& held);

    std::vector<Row> m_rows;
    QHash<QString, int> m_index;
    TranscriptHeightIndex m_heights;
    TranscriptRowContext m_context;
    QString m_sessionIdentity;
    bool m_hasMore = false;
    bool m_loadingOlder = false;
    bool m_busy = false;
    // A paint drew emoji not measured yet (code lines draw theirs when painted): painted again
    // once they are.
    bool m_paintAwaitsEmoji = false;

    qint64 m_top = 0;
    QString m_anchorID;
    qint64 m_anchorOffset = 0;
    bool m_atBottom = true;
    bool m_followEnd = true;
    bool m_syncing = false;
    bool m_triggerVisible = false;
    int m_layoutWidth = -1;
    int m_layoutCount = 0;
    // The first row whose height changed since the last repaint decision; -1 for none.
    int m_firstHeightChange = -1;
    bool m_correctionScheduled = false;
    bool m_sessionReset = true;
    quint64 m_useClock = 0;

    QString m_hovered;
    QString m_current;
    mutable QHash<QString, unsigned> m_accessibleRows;
    QHash<QString, int> m_copyFeedback;
    QHash<QString, TranscriptRowViewState> m_viewStates;
    QTimer* m_animationTimer = nullptr;
    QElapsedTimer m_animationClock;
    // Where the moving parts stand in the frame being shown.
    TranscriptRowPaintState m_frame;
    qint64 m_frameTime = 0;
    // Rows whose chevron is turning, with the moment they were opened or closed.
    QHash<QString, qint64> m_turning;
    JumpToLatestButton* m_jump = nullptr;
    QVariantAnimation* m_followAnimation = nullptr;
    QTimer* m_idleTimer = nullptr;
    // How many turns in a row idle layout waited for one of its own.
    int m_idleWaits = 0;
    ContinuousAnimation* m_spinner = nullptr;
    QTimer* m_olderAskAgain = nullptr;
    int m_spinnerAngle = 0;

    TranscriptSelection m_selection;
    bool m_selecting = false;
    QPoint m_pressPoint;
    QString m_pressLink;
    QElapsedTimer m_doubleClick;
    QPoint m_doubleClickPoint;
    QTimer* m_autoScroll = nullptr;
    QPoint m_dragPoint;
    // A drag of the sideways bar under a wide code block or table.
    struct SidewaysDrag
    {
        QString rowID;
        int body = -1;
        QPointF anchor;
        qreal ratio = 0;
        int lastX = 0;
    };
    std::optional<SidewaysDrag> m_sidewaysDrag;
    TranscriptCodeCopies* m_codeCopies = nullptr;
    TranscriptIslands* m_islands = nullptr;
    QString m_hoveredCodeRow;
    int m_hoveredCodeBody = -1;
    int m_hoveredCodeBlock = -1;
    int m_currentAction = -1;
    QHash<QString, qint64> m_announced;
    QSet<QString> m_announceQueue;
    QTimer* m_announceTimer = nullptr;
    QElapsedTimer m_announceClock;
    quint64 m_versionClock = 0;
    mutable std::unique_ptr<TranscriptRowLayout> m_readingLayout;
    mutable QString m_readingLayoutID;
    mutable quint64 m_readingLayoutVersion = 0;
};
