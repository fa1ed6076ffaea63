#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// The layout root of the signed-in window: below 700 pixels of width the compact shell, from
// 700 the desktop shell. The desktop shell lives as long as the root; the compact one is built
// anew each time the window becomes narrow (it starts on its chat tab with its sheets closed)
// and dropped when it becomes wide again. What both show lives in the navigation model and the
// controllers, so crossing the width keeps it; `switched` lets the owner carry over what lives
// in a view (the transcript's reading position). A sheet open over the compact shell as it goes
// stays open with what is typed in it: the shell is kept, hidden, until its last sheet closed.
class AdaptiveRootShell : public QWidget
{
    Q_OBJECT
public:
    using CompactFactory = std::function<QWidget*(QWidget* parent)>;

    AdaptiveRootShell(QWidget* desktop, CompactFactory makeCompact, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact != nullptr; }
    QWidget* desktop() const { return m_desktop; }
    // Null while the window is wide.
    QWidget* compact() const { return m_compact; }
    // The layout shown now.
    QWidget* current() const;

Q_SIGNALS:
    // After `to` was laid out and shown, before `from` is hidden (and, if compact, dropped).
    void switched(QWidget* from, QWidget* to);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();
    // Deletes a compact shell that went, once no sheet is open over it.
    void dropOnceSheetsClose(QWidget* compact);

    QPointer<QWidget> m_desktop;
    CompactFactory m_makeCompact;
    QPointer<QWidget> m_compact;
};
