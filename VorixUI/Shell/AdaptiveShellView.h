#pragma once

#include "Shell/ShellBreakpoint.h"
#include "Shell/ShellColumnWidths.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// A generic container that picks one of three layouts by its own width: below 700 the `single`
// content, below 1100 the `twoPane` content, otherwise the `threeColumn` content, built with the
// column widths for that width (scaled below 1920) and `threeColumnScaled` below 1500, else
// `threeColumnSpec`. The content is built again whenever what its builder is given changes (a
// class, a breakpoint or, for three columns, the widths). The application's own shell chooses
// its layouts itself; this view serves layouts that simply want these rules.
class AdaptiveShellView : public QWidget
{
    Q_OBJECT
public:
    using PaneBuilder = std::function<QWidget*(ShellBreakpoint)>;
    using ColumnsBuilder = std::function<QWidget*(ShellColumnWidths, ShellBreakpoint)>;

    AdaptiveShellView(PaneBuilder single, PaneBuilder twoPane, ColumnsBuilder threeColumn,
        QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // What the content was last built with.
    std::optional<ShellBreakpoint> breakpoint() const
    {
        return m_built ? std::optional(m_built->breakpoint) : std::nullopt;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild(double width);

    struct Built
    {
        ShellBreakpoint breakpoint;
        std::optional<ShellColumnWidths> widths;
        bool operator==(const Built&) const = default;
    };

    PaneBuilder m_single;
    PaneBuilder m_twoPane;
    ColumnsBuilder m_threeColumn;
    QVBoxLayout* m_stack = nullptr;
    QPointer<QWidget> m_content;
    std::optional<Built> m_built;
};
