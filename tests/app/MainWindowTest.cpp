/*
 * Covers the main window's shell: its fixed size, a title taken from the executable's name, and
 * the choice between branding mode and an immediate scan, made from the argument list. It also
 * covers the help pane that takes over the widgets' tool tips, exiting, and the background
 * picture. ScopedArguments sets the process arguments before each MainWindow is built, and the
 * title and mode follow them. BackgroundTest writes program files with data blocks appended
 * through AddCustomData and checks which picture LoadWindowBackground returns.
 */
#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>

#include <filesystem>
#include <fstream>
#include <string>

#include "WindowTestSupport.h"
#include "app/CustomData.h"

namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, WindowIsFixedAt960By540)
{
    MainWindow window;
    window.show();
    // Equal minimum and maximum sizes pin the window, so both resizes below are clamped back to
    // 960×540.
    EXPECT_EQ(window.minimumSize(), QSize(960, 540));
    EXPECT_EQ(window.maximumSize(), QSize(960, 540));
    window.resize(1200, 800);
    EXPECT_EQ(window.size(), QSize(960, 540));
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(960, 540));
    // The default argument list scans, so the test waits for the scan to end before the window is
    // destroyed.
    EXPECT_TRUE(WaitForScanEnd(window));
}

TEST_F(MainWindowTest, TitleIsTheExecutablesNameUpToItsFirstDot)
{
    // The title is the last path component cut at its first dot. "/opt/tools/flasher.x86.bin"
    // gives "flasher", and "./tool", with no dot after the slash, gives "tool".
    const std::pair<std::string, QString> cases[] = {
        {"my.tool.bin", "my"},
        {"/opt/tools/flasher.x86.bin", "flasher"},
        {"./tool", "tool"},
    };
    for (const auto& [path, title] : cases) {
        // "-brand" keeps each of these windows from scanning.
        ScopedArguments arguments({path, "-brand"});
        MainWindow window;
        EXPECT_EQ(window.windowTitle(), title) << path;
    }
}

TEST_F(MainWindowTest, BrandingModeOnlyForTheSingleArgumentBrand)
{
    ScopedArguments arguments({"/opt/tools/tool", "-brand"});
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "tool");
    EXPECT_EQ(Rescan(window)->text(), "Rescan For Drives") << "no scan";
    EXPECT_FALSE(Rescan(window)->isEnabled());
    EXPECT_EQ(Find<QPushButton>(window, "btnUpdateFirmware")->text(), "Create Branded App...");
    EXPECT_FALSE(Find<QPushButton>(window, "btnUpdateSerial")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(window, "btnUpdateSerial")->isHidden());
    EXPECT_EQ(Table(window)->rowCount(), 0);
}

TEST_F(MainWindowTest, AnyOtherArgumentListScansAtOnce)
{
    PopulateBed(1);
    // Each list misses one condition: no second argument, a third argument, the wrong case, no
    // dash, or "-brand" in the wrong place.
    const std::initializer_list<std::string> lists[] = {
        {"tool"}, {"tool", "-brand", "x"}, {"tool", "-BRAND"}, {"tool", "brand"}, {"tool", "x", "-brand"}};
    for (const auto& list : lists) {
        ScopedArguments arguments(list);
        MainWindow window;
        SCOPED_TRACE(QCoreApplication::arguments().join(' ').toStdString());
        // This is checked before any events are processed, so the scan must already be running
        // when the constructor returns.
        EXPECT_TRUE(Scanning(window)) << "the scan starts in the constructor";
        EXPECT_EQ(Find<QPushButton>(window, "btnUpdateFirmware")->text(), "Update Firmware...");
        EXPECT_TRUE(Find<QPushButton>(window, "btnUpdateSerial")->isHidden());
        ASSERT_TRUE(WaitForScanEnd(window));
        EXPECT_EQ(Table(window)->rowCount(), 1);
        EXPECT_TRUE(Rescan(window)->isEnabled());
    }
}

// The plain text of the help pane after the mouse entered a widget.
QString HelpAfterEnter(MainWindow& window, QWidget* widget)
{
    // Delivered synchronously at local point (1, 1), as the mouse entering would be. The pane is
    // then read at once, with no event loop run.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &enter);
    return WindowTest::Find<QTextEdit>(window, "textExplanation")->toPlainText();
}

// Asks the widget for its tool tip as the mouse resting on it does; true when
// a tool-tip window then shows.
bool ToolTipShows(QWidget* widget)
{
    // An earlier tip's window disappears on a timer, so this waits up to 5 s for it to go.
    // Otherwise isVisible below could report a stale tip.
    QToolTip::hideText();  // hides on a timer: wait for any earlier one to go
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &tip);
    // Processing events lets any tool-tip window the request asked for appear before it is
    // checked.
    QCoreApplication::processEvents();
    return QToolTip::isVisible();
}

TEST_F(MainWindowTest, HelpPaneTakesTheToolTipOfTheWidgetTheMouseEnters)
{
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "tool tips show for the active window only";
    auto* help = Find<QTextEdit>(window, "textExplanation");
    EXPECT_EQ(help->toPlainText(),
              "Online Help\nTo see the online help for any of the items in this window, please move your mouse over "
              "the item of interest.");
    EXPECT_TRUE(help->isReadOnly());

    const std::pair<const char*, QString> widgets[] = {
        {"btnExit", "Exit\nExits this application."},
        {"btnAbout", "About...\nOpens up the About dialog that displays version and copyright information."},
        {"btnRescanForDrives", "Rescan For Drives\nRescans the system for drives and refreshes the list above. "},
        {"btnUpdateFirmware",
         "Update Firmware...\nUpdates the firmware on the selected drives above. You will be prompted to choose a "
         "firmware file after clicking this button."},
        {"btnUpdateSerial",
         "Update Serial EEPROM...\nUpdates the Serial EEPROM on the selected drives above. You will be prompted to "
         "choose a Serial EEPROM file after clicking this button."},
        {"tableWidget",
         "Detected Drives\nList of supported drives detected on your system. Please put a check mark to the drives "
         "that you want update. Click on drive icon to see the output from the last operation."},
    };
    // A widget without the filter shows its tool tip in a window of its own.
    Find<QWidget>(window, "label")->setToolTip("unfiltered");
    // This control case shows that ToolTipShows can see a tip here, so the false results below
    // mean the pane took the request.
    ASSERT_TRUE(ToolTipShows(Find<QWidget>(window, "label")));

    for (const auto& [name, text] : widgets) {
        SCOPED_TRACE(name);
        auto* widget = Find<QWidget>(window, name);
        // Entering shows the widget's tool tip in the pane, starting with the widget's title as
        // its first line.
        EXPECT_EQ(HelpAfterEnter(window, widget), text);
        const QTextCharFormat title = help->document()->firstBlock().begin().fragment().charFormat();
        EXPECT_GE(title.fontWeight(), QFont::DemiBold) << "the rich text keeps its bold title";

        // A tool-tip request is taken by the pane too, and no tool-tip window shows.
        help->clear();
        EXPECT_FALSE(ToolTipShows(widget));
        EXPECT_EQ(help->toPlainText(), text);

        // Leaving keeps the text.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
        EXPECT_EQ(help->toPlainText(), text);
    }
}

TEST_F(MainWindowTest, WidgetsWithoutToolTipLeaveThePaneAlone)
{
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    auto* help = Find<QTextEdit>(window, "textExplanation");
    const QString before = help->toPlainText();
    auto* exitButton = Find<QPushButton>(window, "btnExit");
    exitButton->setToolTip(QString());
    // With an empty tool tip, entering leaves the pane's earlier text in place.
    EXPECT_EQ(HelpAfterEnter(window, exitButton), before);
}

TEST_F(MainWindowTest, ExitEndsTheProcessWithStatusZero)
{
    // The threadsafe style runs the death test by re-executing the test binary, so the child
    // creates its threads, the scan's worker among them, itself rather than being forked from a
    // process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PopulateBed(1);
    // The child builds a window that is scanning and clicks Exit; the process must end with status
    // 0 while the scan is still running.
    EXPECT_EXIT(
        {
            ScopedArguments arguments({"tool"});
            MainWindow window;  // a scan is running
            Find<QPushButton>(window, "btnExit")->click();
        },
        testing::ExitedWithCode(0), "");
}

// --- background ---------------------------------------------------------

class BackgroundTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The process id in the name keeps concurrent test processes in separate directories.
        // TearDown removes the directory again.
        dir_ = std::filesystem::temp_directory_path() / ("background-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    QString Write(const std::string& name, const QByteArray& bytes)
    {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return QString::fromStdString(path.string());
    }
    // A program file with the given blocks appended, each of type 1 unless given.
    QString Program(std::initializer_list<std::pair<QByteArray, uint32_t>> blocks)
    {
        // Each call starts from a fresh 4000-byte program. Every block is written to the same
        // "block" file and appended to the program in place, because source and destination are
        // the same path.
        QString program = Write("program", QByteArray(4000, 'P'));
        for (const auto& [data, type] : blocks) {
            const QString dataFile = Write("block", data);
            AddCustomData(program.toUtf8().constData(), program.toUtf8().constData(), dataFile.toUtf8().constData(),
                          "BrandingBackground", type);
        }
        return program;
    }
    // The default size of 960×540 is the size PicturesTest requires of the compiled-in background.
    static QByteArray Png(QColor colour, QSize size = QSize(960, 540)) { return PngBytes(colour, size); }
    // Goes through Pixels so that it compares with a loaded picture in the same form.
    static QImage CompiledIn() { return Pixels(QImage(QStringLiteral(":pics/bkg"))); }

    std::filesystem::path dir_;
};

TEST_F(BackgroundTest, WithoutABlockTheCompiledInPictureIsUsed)
{
    const QPixmap picture = LoadWindowBackground(Program({{Png(Qt::red), 2}}));  // a block of another type
    EXPECT_EQ(Pixels(picture.toImage()), CompiledIn());
}

TEST_F(BackgroundTest, AnUnreadableExecutableGivesTheCompiledInPictureAfterTheRetries)
{
    StdoutCapture out;
    const QPixmap picture = LoadWindowBackground(QString::fromStdString((dir_ / "missing").string()));
    EXPECT_EQ(Pixels(picture.toImage()), CompiledIn());
    // An unreadable executable prints a retry message on standard output before the fallback
    // picture is returned.
    EXPECT_NE(out.finish().find("Retrying in 1 second"), std::string::npos);
}

TEST_F(BackgroundTest, APictureBlockIsShownAndTheOneAppendedLastWins)
{
    // One block is a red type-1 picture and the other a green type-7 one. Only type 1 counts, so
    // the red 960×540 picture is shown even though the type-7 block comes last.
    const QString program = Program({{Png(Qt::red), 1}, {Png(QColor(10, 200, 30), QSize(300, 200)), 7}});
    QImage picture = LoadWindowBackground(program).toImage();
    EXPECT_EQ(picture.size(), QSize(960, 540));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::red));

    // A second type-1 block written by hand after the first, as another tool might.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::Append));
    const QByteArray blue = Png(Qt::blue, QSize(100, 50));
    file.write(blue);
    // The hand-written 64-byte trailer follows the picture bytes. It holds the picture's length
    // little-endian in bytes 0 to 3, type 1 in byte 44 and a 16-byte marker from byte 48, with the
    // rest zero. A 1500-byte PNG, for example, gives DC 05 00 00.
    QByteArray trailer(64, '\0');
    const uint32_t length = static_cast<uint32_t>(blue.size());
    for (int i = 0; i < 4; ++i)
        trailer[i] = static_cast<char>(length >> (8 * i));
    trailer[44] = 1;
    memcpy(trailer.data() + 48, "QZ_CustomData\0Co", 16);
    file.write(trailer);
    file.close();

    picture = LoadWindowBackground(program).toImage();
    // The type-1 block appended later replaces the earlier one, so the picture is now 100×50 and
    // blue.
    EXPECT_EQ(picture.size(), QSize(100, 50));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::blue));
}

TEST_F(BackgroundTest, ABlockThatIsNoPictureGivesNoPicture)
{
    // Plain text and a PNG cut to its first 100 bytes both fail to decode. The result is then a
    // null pixmap, not the compiled-in fallback.
    for (const QByteArray& data : {QByteArray("this is no picture"), Png(Qt::red).left(100)})
        EXPECT_TRUE(LoadWindowBackground(Program({{data, 1}})).isNull());
}

TEST_F(BackgroundTest, TheWindowDrawsItsPictureBehindTheForm)
{
    // The test program itself carries no block: the window shows the
    // compiled-in picture, visible through the transparent strip at the top.
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    window.show();
    const QImage shown = window.grab().toImage();
    // Each sampled point must show the compiled-in picture's colour in the grabbed window.
    for (const QPoint point : {QPoint(5, 5), QPoint(40, 40), QPoint(600, 70)})
        EXPECT_EQ(shown.pixelColor(point), CompiledIn().pixelColor(point)) << point.x() << "," << point.y();
}

}  // namespace
