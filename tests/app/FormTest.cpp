/*
 * Checks the palettes and fonts that MainWindow gives its widgets when started with "-brand", an
 * argument list under which the window does not scan. Each Scheme lists colour roles with their
 * expected colours. ExpectScheme compares a widget's palette against a Scheme in the Active,
 * Inactive and Disabled groups, and also checks that the Active brush is solid.
 */
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include "WindowTestSupport.h"

namespace {

using FormTest = WindowTest;

// Describes one colour role. normal is expected in both the Active and the Inactive group. A
// default-constructed, invalid disabled colour means the Disabled group holds the normal colour as
// well.
struct RoleColours {
    QPalette::ColorRole role;
    QColor normal;    // the active and inactive groups
    QColor disabled;  // invalid: as normal
};

using Scheme = std::vector<RoleColours>;

// All three schemes list the same roles in the same order with the same tool-tip colours; only the
// window, table and button colours differ.
const Scheme kWindowScheme = {
    {QPalette::WindowText, {0, 0, 0}, {0, 32, 50}},     {QPalette::Button, {0, 65, 101}, {}},
    {QPalette::Light, {0, 97, 152}, {}},                {QPalette::Midlight, {0, 81, 126}, {}},
    {QPalette::Dark, {0, 32, 50}, {}},                  {QPalette::Mid, {0, 43, 67}, {}},
    {QPalette::Text, {0, 0, 0}, {0, 32, 50}},           {QPalette::BrightText, {255, 255, 255}, {}},
    {QPalette::ButtonText, {0, 0, 0}, {0, 32, 50}},     {QPalette::Base, {0, 0, 0}, {0, 65, 101}},
    {QPalette::Window, {0, 65, 101}, {}},               {QPalette::Shadow, {0, 0, 0}, {}},
    {QPalette::AlternateBase, {0, 32, 50}, {0, 65, 101}}, {QPalette::ToolTipBase, {255, 255, 220}, {}},
    {QPalette::ToolTipText, {0, 0, 0}, {}},
};

const Scheme kTableScheme = {
    {QPalette::WindowText, {0, 0, 0}, {112, 111, 113}},        {QPalette::Button, {224, 223, 227}, {}},
    {QPalette::Light, {255, 255, 255}, {}},                    {QPalette::Midlight, {239, 239, 241}, {}},
    {QPalette::Dark, {112, 111, 113}, {}},                     {QPalette::Mid, {149, 149, 151}, {}},
    {QPalette::Text, {0, 0, 0}, {112, 111, 113}},              {QPalette::BrightText, {255, 255, 255}, {}},
    {QPalette::ButtonText, {0, 0, 0}, {112, 111, 113}},        {QPalette::Base, {255, 255, 255}, {224, 223, 227}},
    {QPalette::Window, {224, 223, 227}, {}},                   {QPalette::Shadow, {0, 0, 0}, {}},
    {QPalette::AlternateBase, {239, 239, 241}, {224, 223, 227}}, {QPalette::ToolTipBase, {255, 255, 220}, {}},
    {QPalette::ToolTipText, {0, 0, 0}, {}},
};

const Scheme kButtonScheme = {
    {QPalette::WindowText, {0, 0, 0}, {107, 107, 107}},        {QPalette::Button, {214, 214, 214}, {}},
    {QPalette::Light, {255, 255, 255}, {}},                    {QPalette::Midlight, {234, 234, 234}, {}},
    {QPalette::Dark, {107, 107, 107}, {}},                     {QPalette::Mid, {143, 143, 143}, {}},
    {QPalette::Text, {0, 0, 0}, {107, 107, 107}},              {QPalette::BrightText, {255, 255, 255}, {}},
    {QPalette::ButtonText, {0, 0, 0}, {107, 107, 107}},        {QPalette::Base, {255, 255, 255}, {214, 214, 214}},
    {QPalette::Window, {214, 214, 214}, {}},                   {QPalette::Shadow, {0, 0, 0}, {}},
    {QPalette::AlternateBase, {234, 234, 234}, {214, 214, 214}}, {QPalette::ToolTipBase, {255, 255, 220}, {}},
    {QPalette::ToolTipText, {0, 0, 0}, {}},
};

void ExpectScheme(const QWidget* widget, const Scheme& scheme)
{
    SCOPED_TRACE(widget->objectName().toStdString());
    const QPalette palette = widget->palette();
    for (const RoleColours& colours : scheme) {
        // For Button in the window scheme, the invalid disabled colour makes all three groups
        // expect (0, 65, 101). For Text, the Disabled group expects (0, 32, 50) instead of (0, 0,
        // 0).
        const QColor disabled = colours.disabled.isValid() ? colours.disabled : colours.normal;
        EXPECT_EQ(palette.color(QPalette::Active, colours.role), colours.normal) << "role " << colours.role;
        EXPECT_EQ(palette.color(QPalette::Inactive, colours.role), colours.normal) << "role " << colours.role;
        EXPECT_EQ(palette.color(QPalette::Disabled, colours.role), disabled) << "role " << colours.role;
        // A matching colour is not enough: the Active brush must also be a solid pattern.
        EXPECT_EQ(palette.brush(QPalette::Active, colours.role).style(), Qt::SolidPattern);
    }
}

TEST_F(FormTest, EachKindOfWidgetHasItsColourScheme)
{
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    ExpectScheme(&window, kWindowScheme);
    ExpectScheme(Find<QWidget>(window, "tableWidget"), kTableScheme);
    ExpectScheme(Find<QWidget>(window, "textExplanation"), kTableScheme);
    // Every button carries the same button scheme, whatever its role.
    for (const char* button : {"btnUpdateFirmware", "btnUpdateSerial", "btnRescanForDrives", "btnAbout", "btnExit"})
        ExpectScheme(Find<QWidget>(window, button), kButtonScheme);
}

TEST_F(FormTest, TableAndHelpPaneFonts)
{
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    const QFont table = Find<QWidget>(window, "tableWidget")->font();
    // The table is expected to use an 8-point, non-bold Courier New, a fixed-width font for its
    // space-padded columns.
    EXPECT_EQ(table.family(), "Courier New");
    EXPECT_EQ(table.pointSize(), 8);
    EXPECT_FALSE(table.bold());
    EXPECT_EQ(Find<QWidget>(window, "textExplanation")->font().pointSize(), 10);
    EXPECT_EQ(Find<QWidget>(window, "textExplanation")->maximumHeight(), 80);
    EXPECT_EQ(Find<QWidget>(window, "label")->maximumHeight(), 80);
    EXPECT_EQ(Find<QWidget>(window, "widget_3")->maximumHeight(), 25);
    EXPECT_EQ(Find<QWidget>(window, "btnUpdateSerial")->maximumWidth(), 150);
    // text() keeps the ampersand that marks the mnemonic letter.
    EXPECT_EQ(window.findChild<QAction*>("actionE_xit")->text(), "E&xit");
}

}  // namespace
