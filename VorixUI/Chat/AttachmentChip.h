#pragma once

#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QPixmap>
#include <QWidget>

class VorixIconButton;

// One image waiting in the composer: a 36-pixel square thumbnail (centre-cropped), a title that
// says where the image came from, an optional second line, and a remove button. The thumbnail is
// decoded once, at the chip's size; an image that does not decode shows a photo symbol instead.
class AttachmentChip : public QWidget
{
    Q_OBJECT
public:
    explicit AttachmentChip(const ChatComposeAttachment& attachment, QWidget* parent = nullptr);

    const ChatComposeAttachment& attachment() const { return m_attachment; }
    static QString title(ChatComposeAttachment::Kind kind);
    // The level of a screen capture, else the application's identifier; none when absent.
    static std::optional<QString> subtitle(const ChatComposeAttachment& attachment);
    bool showsThumbnail() const { return !m_thumbnail.isNull(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void removeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatComposeAttachment m_attachment;
    QPixmap m_thumbnail;
    QString m_title;
    std::optional<QString> m_subtitle;
    VorixIconButton* m_remove = nullptr;
};
