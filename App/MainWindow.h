#pragma once

#include <QMainWindow>

class QAction;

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

private:
    void buildEditMenu();

    QAction* m_findAction = nullptr;
};
