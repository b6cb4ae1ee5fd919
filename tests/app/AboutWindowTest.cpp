#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AboutWindow.h"

namespace {

QString LabelText(const AboutWindow& about, const char* name)
{
    // A label that is not found gives "(missing)" instead of a null pointer, so the comparisons
    // fail with a readable value and do not crash.
    auto* label = about.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("(missing)");
}

TEST(AboutWindow, ShowsNameVersionAndCopyright)
{
    AboutWindow about(nullptr, "tool");
    EXPECT_EQ(about.windowTitle(), "About tool");
    EXPECT_EQ(LabelText(about, "lblAppName"), "tool");
    EXPECT_EQ(LabelText(about, "lblVersionString"), "Version 1.3.6");
    EXPECT_FALSE(LabelText(about, "lblCopyright").isEmpty());
    EXPECT_EQ(about.size(), QSize(376, 160));
}

// The copyright line is one line that its 351-pixel label shows whole,
// measured with the label's own font as the dialog shows it.
TEST(AboutWindow, CopyrightLineFitsItsLabel)
{
    AboutWindow about(nullptr, "tool");
    // The dialog is shown first so that the label has the geometry and font it has on screen.
    about.show();
    auto* label = about.findChild<QLabel*>("lblCopyright");
    ASSERT_NE(label, nullptr);
    const QString text = label->text();
    SCOPED_TRACE(text.toStdString());
    // The geometry is asserted first, so the width checks below measure against the expected
    // 351-pixel label.
    EXPECT_EQ(label->geometry(), QRect(10, 90, 351, 16));
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(label->wordWrap());
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(text), label->contentsRect().width());
    // horizontalAdvance counts only the pen's advance. The bounding rectangle also covers ink that
    // extends past it, so both are compared with the contents area.
    EXPECT_LE(metrics.boundingRect(text).right(), label->contentsRect().right()) << "no glyph overhangs the edge";
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->sizeHint().height(), label->height());
}

TEST(AboutWindow, NameIsShownAsPlainText)
{
    // Markup in the name must not be rendered; only the label's text format is checked.
    AboutWindow about(nullptr, "<b>x</b>");
    auto* name = about.findChild<QLabel*>("lblAppName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

TEST(AboutWindow, OkAndTheCloseButtonBothEndTheDialog)
{
    for (bool useOk : {true, false}) {
        AboutWindow about(nullptr, "tool");
        // A zero-delay single shot runs once exec() has started its event loop. The click or close
        // therefore happens inside the modal loop, which it must end.
        QTimer::singleShot(0, &about, [&] {
            if (useOk)
                about.findChild<QPushButton*>("btnOK")->click();
            else
                about.close();
        });
        // Both ways of closing are expected to return Rejected, and the dialog must be hidden
        // afterwards.
        EXPECT_EQ(about.exec(), QDialog::Rejected) << useOk;
        EXPECT_FALSE(about.isVisible());
    }
}

}  // namespace
