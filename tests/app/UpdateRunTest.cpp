/*
 * Drives a MainWindow through firmware-update runs on simulated drives, with the file chooser and
 * message boxes answered by a DialogScript that records each dialog as title and text joined by
 * "|". Each test gives the drives distinct configuration ids, opens the window, waits for its
 * first scan, checks rows and clicks the update button. A run counts as over once that button is
 * enabled again. Holding a drive's commands freezes a run partway, so intermediate icons and
 * button states can be read. A finished row's message is read by clicking its icon cell, which
 * opens a message box.
 */
#include <QPushButton>
#include <QTableWidget>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "PackageWriter.h"
#include "WindowTestSupport.h"

using PackageTesting::PackageWriter;
using PackageTesting::TempDirectory;

namespace {

const QString WarningText =
    "Automatic restart may occur after this operation. You should save all unsaved data before proceeding.\nIf you "
    "wish to cancel the operation and save unsaved data now, click Cancel, otherwise click Proceed.";
const QString FirmwareFilters = "Supported files (*.vic *.FFP);;Firmware files (*.vic);;Firmware Packages (*.FFP)";
const char* const Success = "Firmware download process completed successfully...";

// Drives with their own configuration ids, so each has its own image name.
class UpdateRunTest : public WindowTest {
protected:
    // Node n gets configuration id "CFGn", so each drive looks for a differently named image
    // inside a package.
    void Populate(int count)
    {
        PopulateBed(count);
        for (int node = 0; node < count; ++node)
            bed.drive(node).setConfigurationId("CFG" + std::to_string(node));
    }

    // Opens the window and waits for its first scan.
    void Open(MainWindow& window)
    {
        window.show();
        ASSERT_TRUE(WaitForScanEnd(window));
    }

    static QPushButton* Button(const MainWindow& window, const char* name) { return Find<QPushButton>(window, name); }
    // The update button stays disabled for the whole run, so its being enabled is the sign that
    // the run has ended.
    static bool Idle(const MainWindow& window) { return Button(window, "btnUpdateFirmware")->isEnabled(); }

    // Clicks a cell of the table as the mouse would.
    static void ClickCell(const MainWindow& window, int row, int column)
    {
        QTableWidget* table = Table(window);
        // Aims at the middle of the cell in viewport coordinates, so the click goes through the
        // table's own mouse handling, as a user's click would.
        const QPoint point(table->columnViewportPosition(column) + table->columnWidth(column) / 2,
                           table->rowViewportPosition(row) + table->rowHeight(row) / 2);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }

    // Starts a run with the file, answering both dialogs.
    void StartRun(MainWindow& window, const std::string& file)
    {
        script.chooseFile(QString::fromStdString(file));
        script.answer("Proceed");
        Button(window, "btnUpdateFirmware")->click();
        // Returns once the script has used up the queued file choice and the "Proceed" answer.
        ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
    }

    std::string Package(std::initializer_list<std::pair<std::string, const std::vector<char>*>> manifests)
    {
        PackageWriter writer;
        for (const auto& [name, bytes] : manifests)
            writer.addManifest(name, *bytes);
        // The counter gives each package a new file name, e.g. release1.FFP and then release2.FFP,
        // so two packages in one test never overwrite each other.
        const std::string path = dir.file("release" + std::to_string(++packages) + ".FFP");
        writer.writeTo(path);
        return path;
    }

    TempDirectory dir;
    DialogScript script;
    int packages = 0;
    // Two images that differ in size, so a test can tell which one a drive received.
    const std::vector<char> image0 = TestImage(70000, 1);
    const std::vector<char> image2 = TestImage(3000, 3);
};

TEST_F(UpdateRunTest, CheckedRowsGoPendingProcessingThenTheirResult)
{
    Populate(3);
    MainWindow window;
    Open(window);
    CheckBox(window, 0)->setChecked(true);
    CheckBox(window, 2)->setChecked(true);
    // The package has images for CFG0 and CFG1 but none for CFG2. Checked row 0 therefore succeeds
    // and checked row 2 fails, while row 1 has an image but is not checked.
    const std::string package = Package({{"CFG0.7.300.vic", &image0}, {"CFG1.7.300.vic", &image2}});

    // Holding drive 0's commands stops the run while row 0 is processing, which leaves row 2
    // pending.
    bed.drive(0).holdCommands();
    StartRun(window, package);
    EXPECT_EQ(script.seen, QStringList({"Select Firmware File|" + FirmwareFilters, "Warning|" + WarningText}));
    ASSERT_TRUE(bed.drive(0).waitForHeldCommand());
    ASSERT_TRUE(WaitFor([&] { return Icon(window, 0) == "processing"; }));
    EXPECT_EQ(Icon(window, 1), "idle") << "an unchecked row keeps its icon";
    EXPECT_EQ(Icon(window, 2), "pending") << "waits its turn";
    EXPECT_FALSE(Button(window, "btnUpdateFirmware")->isEnabled());
    EXPECT_FALSE(Button(window, "btnRescanForDrives")->isEnabled());
    EXPECT_FALSE(Button(window, "btnUpdateSerial")->isEnabled());
    EXPECT_TRUE(Button(window, "btnAbout")->isEnabled());
    EXPECT_TRUE(Button(window, "btnExit")->isEnabled());
    EXPECT_TRUE(Table(window)->isEnabled());

    // The icons of a pending or running row show nothing.
    ClickCell(window, 0, 1);
    ClickCell(window, 2, 1);
    // The short wait gives any dialog time to open; the recorded count staying at 2 shows that
    // neither click opened one.
    QTest::qWait(50);
    EXPECT_EQ(script.seen.size(), 2);

    bed.drive(0).releaseCommands();
    ASSERT_TRUE(WaitFor([&] { return Idle(window); }));
    EXPECT_TRUE(Button(window, "btnRescanForDrives")->isEnabled());
    EXPECT_TRUE(Button(window, "btnUpdateSerial")->isEnabled());
    EXPECT_EQ(Icon(window, 0), "success");
    EXPECT_EQ(Icon(window, 1), "idle");
    EXPECT_EQ(Icon(window, 2), "fail");
    // Only drive 0 received data: drive 2 failed without a download and drive 1 was never
    // addressed.
    EXPECT_EQ(bed.drive(0).downloadedImage(), PaddedToSectors(image0));
    EXPECT_TRUE(bed.drive(1).downloadedImage().empty());
    EXPECT_TRUE(bed.drive(2).downloadedImage().empty());

    // A finished row's icon shows its message; other columns show nothing.
    script.answer("OK");
    // One answer is queued for each finished row's message. The click on row 0, column 2 must open
    // nothing, so the two recorded messages are rows 0 and 2, in click order.
    script.answer("OK");
    ClickCell(window, 0, 2);
    ClickCell(window, 0, 1);
    ClickCell(window, 2, 1);
    ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
    // mid(2) skips the run's file chooser and warning.
    EXPECT_EQ(script.seen.mid(2), QStringList({QString("Upgrade process was successful.|") + Success,
                                               "Upgrade process has failed.|FATAL_ERROR: Could not extract flashware "
                                               "image: CFG2.7.300.vic"}));
}

TEST_F(UpdateRunTest, NothingCheckedIsRefused)
{
    Populate(1);
    MainWindow window;
    Open(window);
    // With no row checked, the click must bring up only the error box, answered here with OK.
    script.answer("OK");
    Button(window, "btnUpdateFirmware")->click();
    ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
    // The extra wait would catch any dialog opening after the error.
    QTest::qWait(50);
    EXPECT_EQ(script.seen, QStringList({"Error|Please select at least one drive before proceeding."}));
    EXPECT_EQ(Icon(window, 0), "idle");
}

TEST_F(UpdateRunTest, CancelInEitherDialogChangesNothing)
{
    Populate(1);
    MainWindow window;
    Open(window);
    CheckBox(window, 0)->setChecked(true);
    const std::string file = dir.file("fw.vic");
    PackageTesting::WriteBytes(file, image0);

    struct Case {
        const char* name;
        QString file;
        QString warningAnswer;  // unused when the file dialog is cancelled
    };
    // Three ways out: cancelling the file chooser, clicking Cancel on the warning, and an empty
    // warning answer, which is the case named Escape.
    for (const Case& c : {Case{"file dialog cancelled", "", ""}, Case{"Cancel", QString::fromStdString(file), "Cancel"},
                          Case{"Escape", QString::fromStdString(file), ""}}) {
        SCOPED_TRACE(c.name);
        script.chooseFile(c.file);
        // A cancelled file chooser means the warning never appears, so no answer is queued for it.
        if (!c.file.isEmpty())
            script.answer(c.warningAnswer);
        Button(window, "btnUpdateFirmware")->click();
        ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
        // A brief wait gives a wrongly started run time to change the icon before the checks.
        QTest::qWait(20);
        EXPECT_EQ(Icon(window, 0), "idle");
        EXPECT_TRUE(Idle(window));
        EXPECT_TRUE(Button(window, "btnRescanForDrives")->isEnabled());
    }
    EXPECT_TRUE(bed.drive(0).downloadedImage().empty());
    EXPECT_FALSE(script.seen.join("\n").contains("unexpected"));
}

TEST_F(UpdateRunTest, RunWhereEveryDriveFailsEndsNormallyWithEachRowsMessage)
{
    Populate(2);
    MainWindow window;
    Open(window);
    CheckBox(window, 0)->setChecked(true);
    CheckBox(window, 1)->setChecked(true);
    // The package holds only OTHER.1.1.vic, which matches neither drive's configuration, so both
    // rows fail and the run still has to end normally.
    StartRun(window, Package({{"OTHER.1.1.vic", &image0}}));
    ASSERT_TRUE(WaitFor([&] { return Idle(window); }));
    EXPECT_EQ(Icon(window, 0), "fail");
    EXPECT_EQ(Icon(window, 1), "fail");

    script.answer("OK");
    script.answer("OK");
    ClickCell(window, 0, 1);
    ClickCell(window, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
    EXPECT_EQ(script.seen.mid(2),
              QStringList({"Upgrade process has failed.|FATAL_ERROR: Could not extract flashware image: CFG0.7.300.vic",
                           "Upgrade process has failed.|FATAL_ERROR: Could not extract flashware image: CFG1.7.300.vic"}));
}

TEST_F(UpdateRunTest, SecondRunReplacesTheMessagesOfFinishedRows)
{
    Populate(1);
    MainWindow window;
    Open(window);
    CheckBox(window, 0)->setChecked(true);
    const std::string raw = dir.file("fw.vic");
    // The first run succeeds with a plain .vic file. The second uses an empty file, so the row's
    // stored message has to change to the empty-file error.
    PackageTesting::WriteBytes(raw, image2);
    StartRun(window, raw);
    ASSERT_TRUE(WaitFor([&] { return Idle(window); }));
    ASSERT_EQ(Icon(window, 0), "success");

    const std::string empty = dir.file("empty.vic");
    PackageTesting::WriteBytes(empty, {});
    StartRun(window, empty);
    ASSERT_TRUE(WaitFor([&] { return Idle(window); }));
    EXPECT_EQ(Icon(window, 0), "fail");
    script.answer("OK");
    ClickCell(window, 0, 1);
    ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
    // last() is the message shown after the second run, so the first run's success text must have
    // been replaced.
    EXPECT_EQ(script.seen.last(),
              QString::fromStdString("Upgrade process has failed.|The specified firmware file: " + empty +
                                     " contains no data!\n"));
}

TEST_F(UpdateRunTest, UncheckingARowDuringARunDoesNotRemoveIt)
{
    Populate(2);
    MainWindow window;
    Open(window);
    CheckBox(window, 0)->setChecked(true);
    CheckBox(window, 1)->setChecked(true);
    const std::string raw = dir.file("fw.vic");
    PackageTesting::WriteBytes(raw, image0);

    bed.drive(0).holdCommands();
    StartRun(window, raw);
    ASSERT_TRUE(bed.drive(0).waitForHeldCommand());
    // Both boxes are unchecked after the run has started on drive 0, yet drive 1 still receives
    // the image.
    CheckBox(window, 0)->setChecked(false);
    CheckBox(window, 1)->setChecked(false);
    bed.drive(0).releaseCommands();
    ASSERT_TRUE(WaitFor([&] { return Idle(window); }));
    EXPECT_EQ(Icon(window, 0), "success");
    EXPECT_EQ(Icon(window, 1), "success");
    EXPECT_EQ(bed.drive(1).downloadedImage(), PaddedToSectors(image0));
}

TEST_F(UpdateRunTest, AboutShowsTheToolsNameAndVersion)
{
    // The expected name "tool" is the last part of the first argument's path, used both in the
    // title and in the name label.
    ScopedArguments arguments({"/opt/tools/tool", "-brand"});
    MainWindow window;
    QString title;
    QStringList labels;
    // The About dialog is modal, so this handler runs inside click(). It reads the labels and
    // presses OK, which lets click() return with the script already finished.
    script.handle([&](QWidget* dialog) {
        title = dialog->windowTitle();
        for (const char* name : {"lblAppName", "lblVersionString"})
            labels << dialog->findChild<QLabel*>(name)->text();
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    Button(window, "btnAbout")->click();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(title, "About tool");
    EXPECT_EQ(labels, QStringList({"tool", "Version 1.3.6"}));
}

TEST_F(UpdateRunTest, SerialEepromActionOnlyShowsItsNotice)
{
    Populate(1);
    MainWindow window;
    Open(window);
    const std::string file = dir.file("eeprom.bin");
    PackageTesting::WriteBytes(file, image2);
    QPushButton* serial = Button(window, "btnUpdateSerial");
    const size_t commandsBefore = bed.drive(0).journal().size();

    // An empty file choice cancels the chooser, so only that one dialog is recorded.
    script.chooseFile("");
    serial->click();
    EXPECT_EQ(script.seen, QStringList({"Select Serial EEPROM File|Serial EEPROM files (*.bin)"}));

    script.chooseFile(QString::fromStdString(file));
    // With a file chosen, the notice appears and is answered with Cancel. The journal size check
    // then shows that no command reached the drive.
    script.answer("Cancel");
    serial->click();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(script.seen.mid(1), QStringList({"Select Serial EEPROM File|Serial EEPROM files (*.bin)",
                                               "Processing The Command|Please wait. This process may take up to 10 "
                                               "minutes."}));
    EXPECT_EQ(bed.drive(0).journal().size(), commandsBefore) << "no drive is addressed";
}

}  // namespace
