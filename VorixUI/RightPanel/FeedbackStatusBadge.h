#pragma once

#include <QWidget>

// A feedback item's status text in a coloured capsule, after a glyph chosen from keywords in the
// text (adopted, thanks, in development, pending, processing, resolved, rejected).
class FeedbackStatusBadge : public QWidget
{
    Q_OBJECT
public:
    explicit FeedbackStatusBadge(const QString& status, QWidget* parent = nullptr);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_status;
};
