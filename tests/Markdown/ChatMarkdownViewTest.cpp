#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatMarkdown.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const char* everyBlockKind = R"md(# Release notes

A paragraph with **bold**, *italic*, ~~struck~~ text, `inline code`, a [link](https://example.com)
and a formula $E = mc^2$ in the line.

## Lists

- first item
- second item with a longer text that wraps onto a second line when the message is narrow
  - nested circle
    - nested square
1. one
2. two
10. ten

- [x] done task
- [ ] open task

### A quote

> Quoted text is dimmer, with a bar along its edge.
>
> - even a list
> - inside it

```json
{"name": "vorix", "version": 1, "a very long line that runs past the edge of the message": true}
```

| Name | Value | Note |
|------|:-----:|-----:|
| alpha | 1 | first |
| beta | 2 | second |
| gamma | 3 | third |
| delta | 4 | fourth |

---

$$\int_0^1 x^2\,dx = \frac{1}{3}$$

Last line.)md";

struct Host
{
    QWidget window;
    VorixChatMarkdown* view;
    Host(const QString& source, int width)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::centerBg));
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        view = new VorixChatMarkdown(source, QStringLiteral("m1"), VorixColorScheme::dark);
        layout->addWidget(view);
        layout->addStretch();
        window.resize(width + 40, view->heightForWidth(width) + 40);
        window.show();
        layout->activate();
    }
};

} // namespace

TEST(VorixChatMarkdown, RendersEveryBlockKind)
{
    Host host(QString::fromUtf8(everyBlockKind), 640);
    EXPECT_GT(host.view->height(), 600);
    EXPECT_EQ(host.view->document()->codeBlockCount(), 1);
    VorixTest::saveScreenshot(&host.window, QStringLiteral("markdown-every-block-kind"));
}
