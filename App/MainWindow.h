#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QMenu;

// The application's one window: its menu bar (Edit menu with the pasteboard commands and
// "Find in Session...") and the root content.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    QAction* findAction() const { return m_findAction; }
    // Replaces the window's content (the root view).
    void setRootContent(QWidget* content);
    // Shows the window, out of the minimised state, on top and active (a second launch asks
    // for this).
    void bringToFront();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildEditMenu();
    // The menu's texts in the current language.
    void updateTexts();

    QMenu* m_editMenu = nullptr;
    QList<QAction*> m_pasteboardActions; // Cut, Copy, Paste, Select All
    QAction* m_findAction = nullptr;
};
