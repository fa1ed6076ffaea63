#pragma once

#include <QObject>
#include <QString>

class SessionListStore;

// The chat header's title: the selected session's display title, else the fallback title.
// `titleChanged` fires whenever a field the title is read from changes.
class HeaderViewModel : public QObject
{
    Q_OBJECT
public:
    HeaderViewModel(
        SessionListStore* sessionList, QString fallbackTitle, QObject* parent = nullptr);

    SessionListStore* sessionList() const { return m_sessionList; }
    const QString& fallbackTitle() const { return m_fallbackTitle; }
    void setFallbackTitle(const QString& title);

    QString title() const;

Q_SIGNALS:
    void fallbackTitleChanged();
    void titleChanged();

private:
    SessionListStore* m_sessionList;
    QString m_fallbackTitle;
};
