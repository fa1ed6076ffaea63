#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

// A container that lays its content on a full-bleed background of a colour role and makes the
// theme's `text` colour the default for text inside.
class VorixSurface : public QWidget
{
    Q_OBJECT
public:
    explicit VorixSurface(VorixTheme::ColorRole role, QWidget* parent = nullptr);

    // Puts `content` in the surface, filling it; the surface takes ownership. A previous content
    // is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    VorixTheme::ColorRole role() const { return m_role; }

private:
    VorixTheme::ColorRole m_role;
    QWidget* m_content = nullptr;
};
