/*
 * Drives the main window's drive table against a simulated testbed. Each test fills `bed` with
 * drives, builds a MainWindow whose constructor starts a scan, waits for the scan to end, and then
 * reads cells, check boxes and status pictures through the WindowTest helpers. Some tests stop or
 * restart a scan while its worker is held inside a drive command or a clock sleep. They show that
 * a stopped worker's result is discarded, that later work waits for that worker, and that each
 * completed scan rebuilds the table exactly once. DialogScript answers the file dialog and the
 * confirmation box of a firmware update, and CellCounter detects rebuilds by counting cell
 * widgets.
 */
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "PackageWriter.h"
#include "WindowTestSupport.h"

namespace {

using DriveTableTest = WindowTest;

// Builds the expected text of a padded column: "S2" at width 20 becomes "S2" followed by 18
// spaces. A text longer than width stays whole, because leftJustified does not truncate by
// default.
QString Padded(const std::string& text, int width)
{
    return QString::fromLatin1(text.c_str()).leftJustified(width, ' ');
}

// Clicks the middle of a header section the way a user would, so the header's own click handling
// runs rather than some slot being called directly.
void ClickHeader(const MainWindow& window, int section)
{
    QHeaderView* header = WindowTest::Table(window)->horizontalHeader();
    // sectionViewportPosition is in viewport coordinates, which matches the widget the click goes
    // to. For a section that starts at 60 and is 40 wide, the click lands at x = 80, half the
    // header's height down.
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Counts the cell widgets that table rebuilds put into the table.
class CellCounter : public QObject {
public:
    // A widget put into a cell with setCellWidget is reparented to the viewport, which raises
    // ChildAdded there. The tests expect seven such widgets per row, so one rebuild of n rows adds
    // 7n.
    explicit CellCounter(QTableWidget* table) { table->viewport()->installEventFilter(this); }
    int cells = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++cells;
        // Returns false so the event still reaches the viewport; the filter only observes.
        return false;
    }
};

TEST_F(DriveTableTest, AScanShowsOneRowPerDriveWithItsTexts)
{
    PopulateBed(3);
    sim::SimulatedDrive& first = bed.drive(0);
    first.setModel("QZ 240GB SATA SSD");
    first.setSerialNumber("S1SERIAL");
    first.setFirmwareRevision("FW1.0");
    first.setCustomerIds(1, 2);
    first.setConfigurationId("ABCD");
    first.setSectorCount(228936ULL * 2048);
    sim::SimulatedDrive& second = bed.drive(1);
    second.setModel("QZ 2TB");
    second.setSerialNumber("S2");
    second.setFirmwareRevision("2.0");
    second.setCustomerIds(0xFFFFFFFFu, 0x80000000u);
    second.setConfigurationId("CFG\xE9");  // Latin-1
    second.setSectorCount(2048);
    sim::SimulatedDrive& third = bed.drive(2);
    third.setCustomerIds(7, 300);
    third.setConfigurationId("12345678");
    third.setSectorCount(2047);

    MainWindow window;
    ASSERT_TRUE(WaitForScanEnd(window));

    QTableWidget* table = Table(window);
    ASSERT_EQ(table->rowCount(), 3);
    // Columns 2 to 6 are expected to hold model, serial, firmware, signature and capacity. The
    // signature joins both customer ids, read as signed 32-bit values, with the configuration id,
    // so 0xFFFFFFFF and 0x80000000 give -1 and -2147483648. A drive of 228936 × 2048 sectors shows
    // 223.57, which agrees with 512-byte sectors counted in units of 2^30 bytes. Drives of 2048
    // and 2047 sectors both show 0.00. The third drive keeps the simulator's default model, serial
    // and firmware.
    const QString expected[3][5] = {
        {Padded("QZ 240GB SATA SSD", 40), Padded("S1SERIAL", 20), Padded("FW1.0", 8), "1-2-ABCD", "223.57"},
        {Padded("QZ 2TB", 40), Padded("S2", 20), Padded("2.0", 8), QString::fromUtf8("-1--2147483648-CFG\u00E9"),
         "0.00"},
        {Padded("SIMULATED SSD", 40), Padded("SIM1002", 20), Padded("SIM1.0", 8), "7-300-12345678", "0.00"},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Columns 0 and 1 hold widgets, a check box and a status label, rather than text, so only
        // columns 2 to 6 are compared as text.
        for (int column = 2; column <= 6; ++column)
            EXPECT_EQ(CellText(window, row, column), expected[row][column - 2]) << "column " << column;
        ASSERT_NE(CheckBox(window, row), nullptr);
        EXPECT_EQ(CheckBox(window, row)->checkState(), Qt::Unchecked);
        ASSERT_NE(StatusLabel(window, row), nullptr);
        // Both sides go through the same Pixels conversion, so the label's pixmap is compared with
        // the compiled-in idle picture by content.
        EXPECT_EQ(Pixels(StatusLabel(window, row)->pixmap().toImage()), Pixels(QImage(":pics/status_idle")));
    }

    EXPECT_TRUE(table->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(window, "btnUpdateFirmware")->isEnabled());
    EXPECT_EQ(Rescan(window)->text(), "Rescan For Drives");
}

TEST_F(DriveTableTest, TheTableHasSevenColumnsSizedInWidthsOfZero)
{
    PopulateBed(1);
    MainWindow window;
    window.show();
    ASSERT_TRUE(WaitForScanEnd(window));
    QTableWidget* table = Table(window);

    ASSERT_EQ(table->columnCount(), 7);
    const char* headers[] = {"All", "", "Model", "Serial No.", "FW Rev.", "Signature", "Capacity (GB)"};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), QLatin1String(headers[column]));
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);

    // Widths are measured in advances of the digit zero in the table's font, plus 10 pixels. With
    // a 7-pixel zero, the 40-character model column is 290 pixels wide.
    const int zero = QFontMetrics(table->font()).horizontalAdvance(QLatin1Char('0'));
    const int characters[] = {3, 4, 40, 20, 8, 30};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(table->horizontalHeader()->sectionSize(column), characters[column] * zero + 10) << column;
    // The seventh column, capacity, has no fixed width and takes the remaining space.
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_TRUE(table->horizontalHeader()->font().bold());
    EXPECT_EQ(table->styleSheet(), "QTableView::item { border: 0px; margin: 0px; padding: 4px;}");
}

TEST_F(DriveTableTest, AScanWithoutDrivesShowsTheNoticeAndThenAnEmptyTable)
{
    PopulateBed(0);
    MainWindow window;
    window.show();

    // The scan started in the constructor; its result can arrive only once
    // events are processed.
    QLabel* notice = nullptr;
    // The notice is found by its text among the table's child labels, because it lies over the
    // table.
    for (QLabel* label : Table(window)->findChildren<QLabel*>())
        if (label->text().contains("Scanning For Drives"))
            notice = label;
    ASSERT_NE(notice, nullptr) << "the notice lies over the table";
    EXPECT_EQ(notice->text(), "\n\n\n\n\n\n\t\t\tScanning For Drives. Please wait...");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->font().bold());
    EXPECT_EQ(notice->font().pointSize(), 12);
    EXPECT_EQ(Rescan(window)->text(), "Stop Rescanning");
    EXPECT_FALSE(Table(window)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(window, "btnUpdateFirmware")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(window, "btnAbout")->isEnabled());

    // WaitForScanEnd lets the queued result arrive. With no drives the notice hides, and the table
    // is enabled again but stays empty.
    ASSERT_TRUE(WaitForScanEnd(window));
    EXPECT_EQ(Table(window)->rowCount(), 0);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(Rescan(window)->text(), "Rescan For Drives");
    EXPECT_TRUE(Table(window)->isEnabled());
}

TEST_F(DriveTableTest, TheAllHeaderChecksEveryRowOrUnchecksThemWhenAllAreChecked)
{
    PopulateBed(2);
    MainWindow window;
    window.show();
    ASSERT_TRUE(WaitForScanEnd(window));
    ASSERT_EQ(Table(window)->rowCount(), 2);

    // With only row 1 checked, not every row is checked, so a click on the All header checks every
    // row.
    CheckBox(window, 1)->setChecked(true);
    ClickHeader(window, 0);
    EXPECT_TRUE(CheckBox(window, 0)->isChecked());
    EXPECT_TRUE(CheckBox(window, 1)->isChecked());

    // With every row checked, the same click unchecks them all.
    ClickHeader(window, 0);
    EXPECT_FALSE(CheckBox(window, 0)->isChecked());
    EXPECT_FALSE(CheckBox(window, 1)->isChecked());

    // A partly checked box does not count as checked.
    CheckBox(window, 0)->setChecked(true);
    // The box must be made tristate before it can take PartiallyChecked.
    CheckBox(window, 1)->setTristate(true);
    CheckBox(window, 1)->setCheckState(Qt::PartiallyChecked);
    ClickHeader(window, 0);
    EXPECT_EQ(CheckBox(window, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(CheckBox(window, 1)->checkState(), Qt::Checked);

    // Clicks on any other section leave the check boxes as they are.
    for (int section = 1; section < 7; ++section) {
        ClickHeader(window, section);
        EXPECT_TRUE(CheckBox(window, 0)->isChecked()) << section;
        EXPECT_TRUE(CheckBox(window, 1)->isChecked()) << section;
    }
}

// The arrival numbers of the commands that the drives received, in order.
std::vector<uint64_t> Arrivals(sim::SimTestbed& bed, std::initializer_list<int> nodes)
{
    // Gathers every journal entry's arrival number over the listed drives and sorts them, so
    // front() and back() are the earliest and latest among them. An empty result means none of
    // those drives received a command.
    std::vector<uint64_t> arrivals;
    for (int node : nodes)
        for (const sim::JournalEntry& entry : bed.drive(node).journal())
            arrivals.push_back(entry.arrival);
    std::sort(arrivals.begin(), arrivals.end());
    return arrivals;
}

// True once any of the drives has received a DOWNLOAD MICROCODE command.
bool AnyDownloadCommand(sim::SimTestbed& bed, std::initializer_list<int> nodes)
{
    for (int node : nodes)
        for (const sim::JournalEntry& entry : bed.drive(node).journal())
            if (entry.ata.command == 0x92)
                return true;
    return false;
}

TEST_F(DriveTableTest, StopRescanningRestoresThePreviousRowsAndDiscardsTheStoppedScan)
{
    PopulateBed(2);
    MainWindow window;
    window.show();
    ASSERT_TRUE(WaitForScanEnd(window));
    ASSERT_EQ(Table(window)->rowCount(), 2);
    CheckBox(window, 1)->setChecked(true);

    // A third drive appears; the next scan would find it, but it holds the
    // scan's first command to it.
    bed.addDrive(5);
    bed.drive(5).holdCommands();
    Rescan(window)->click();
    // The held command keeps the new scan's worker blocked, so the stop below happens in the
    // middle of the scan.
    ASSERT_TRUE(bed.drive(5).waitForHeldCommand()) << "the scan is inside discovery";
    EXPECT_TRUE(Scanning(window));
    // Clearing the journals here means the later journal checks see only commands sent after this
    // point.
    bed.drive(0).clearJournal();  // the scan is done with these two
    bed.drive(1).clearJournal();

    Rescan(window)->click();  // Stop Rescanning
    EXPECT_EQ(Rescan(window)->text(), "Rescan For Drives");
    EXPECT_TRUE(Table(window)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(window, "btnUpdateFirmware")->isEnabled());
    // The stop puts back the previous scan's rows with their check states, status pictures and
    // texts, rather than leaving an empty table.
    ASSERT_EQ(Table(window)->rowCount(), 2);
    EXPECT_FALSE(CheckBox(window, 0)->isChecked());
    EXPECT_TRUE(CheckBox(window, 1)->isChecked());
    EXPECT_FALSE(StatusLabel(window, 1)->pixmap().isNull());
    EXPECT_EQ(CellText(window, 1, 3), Padded("SIM1001", 20));

    // An update started now waits for the stopped scan's worker, which is
    // still inside its command: its rows show Pending and no download
    // command reaches any drive.
    CheckBox(window, 0)->setChecked(true);
    PackageTesting::TempDirectory dir;
    const std::vector<char> image = TestImage(3000, 4);
    PackageTesting::WriteBytes(dir.file("fw.vic"), image);
    DialogScript script;
    script.chooseFile(QString::fromStdString(dir.file("fw.vic")));
    // The script gives the file dialog fw.vic and then clicks Proceed in the message box that
    // follows. finished() turns true once both dialogs have been handled.
    script.answer("Proceed");
    Find<QPushButton>(window, "btnUpdateFirmware")->click();
    ASSERT_TRUE(WaitFor([&] { return script.finished(); }));
    // The 300 ms give a run that did not wait enough time to send commands, so the absence checks
    // below are meaningful.
    QTest::qWait(300);
    EXPECT_EQ(Icon(window, 0), "pending");
    EXPECT_EQ(Icon(window, 1), "pending");
    EXPECT_FALSE(Find<QPushButton>(window, "btnUpdateFirmware")->isEnabled());
    EXPECT_FALSE(Rescan(window)->isEnabled());
    // Drive 5 is included so that a download to the held drive would also be caught.
    EXPECT_FALSE(AnyDownloadCommand(bed, {0, 1, 5}));

    // The stopped worker finishes in the background; its result is discarded,
    // and only then does the run update each checked drive: no command of the
    // run arrives before the worker's last one.
    bed.drive(5).releaseCommands();
    ASSERT_TRUE(WaitFor([&] { return Find<QPushButton>(window, "btnUpdateFirmware")->isEnabled(); }));
    ASSERT_TRUE(WaitForScanEnd(window));
    QTest::qWait(50);
    const std::vector<uint64_t> scan = Arrivals(bed, {5});
    const std::vector<uint64_t> run = Arrivals(bed, {0, 1});
    // More than one arrival on drive 5 shows that the stopped worker carried on after its released
    // command, so the ordering check compares against real work.
    ASSERT_GT(scan.size(), 1u) << "the scan went on with the third drive";
    ASSERT_FALSE(run.empty());
    EXPECT_GT(run.front(), scan.back());
    EXPECT_EQ(Icon(window, 0), "success");
    EXPECT_EQ(Icon(window, 1), "success");
    EXPECT_EQ(bed.drive(0).downloadedImage(), PaddedToSectors(image));
    EXPECT_EQ(bed.drive(1).downloadedImage(), PaddedToSectors(image));
    EXPECT_TRUE(bed.drive(5).downloadedImage().empty());
    // The row count and check state are unchanged because the stopped scan's result, which held
    // drive 5, never reached the table.
    EXPECT_EQ(Table(window)->rowCount(), 2);
    EXPECT_TRUE(CheckBox(window, 1)->isChecked());
    EXPECT_TRUE(script.finished());

    // A new scan finds the third drive.
    Rescan(window)->click();
    ASSERT_TRUE(WaitForScanEnd(window));
    EXPECT_EQ(Table(window)->rowCount(), 3);
    EXPECT_FALSE(CheckBox(window, 1)->isChecked()) << "a completed scan makes new rows";
}

TEST_F(DriveTableTest, ARescanWhileTheStoppedWorkerStillRunsStartsWhenItEnds)
{
    PopulateBed(1);
    MainWindow window;
    ASSERT_TRUE(WaitForScanEnd(window));
    ASSERT_EQ(Table(window)->rowCount(), 1);

    bed.addDrive(4);
    // Holding the clock makes the scan's worker block in its next sleep, and waitForHeldSleeper
    // returns once the worker is there.
    clock.hold();
    Rescan(window)->click();
    ASSERT_TRUE(clock.waitForHeldSleeper());
    Rescan(window)->click();  // stop
    Rescan(window)->click();  // and scan again while the old worker is held
    EXPECT_TRUE(Scanning(window));

    // The counter is installed only now, so it counts no rebuild from before the clock is
    // released.
    CellCounter counter(Table(window));
    clock.release();
    // The new scan ends only after the old worker, released together with the clock, has finished.
    ASSERT_TRUE(WaitFor([&] { return !Scanning(window); }));
    ASSERT_TRUE(WaitForScanEnd(window));
    QTest::qWait(50);
    EXPECT_EQ(Table(window)->rowCount(), 2);
    EXPECT_EQ(counter.cells, 2 * 7) << "one rebuild, from the new scan only";
}

TEST_F(DriveTableTest, EveryCompletedScanRebuildsTheTableOnce)
{
    PopulateBed(2);
    MainWindow window;
    ASSERT_TRUE(WaitForScanEnd(window));
    CellCounter counter(Table(window));

    // A drive is added before the second and third scans (nodes 6 and 7), giving 2, 3 and 4 rows.
    // At seven widgets a row, the three rebuilds add (2 + 3 + 4) × 7 = 63.
    const int drivesAfter[] = {2, 3, 4};
    for (int scan = 0; scan < 3; ++scan) {
        if (scan > 0)
            bed.addDrive(5 + scan);
        Rescan(window)->click();
        ASSERT_TRUE(WaitForScanEnd(window));
        // The short wait lets any extra rebuild posted after the scan end land before the rows are
        // counted.
        QTest::qWait(20);
        EXPECT_EQ(Table(window)->rowCount(), drivesAfter[scan]);
    }
    EXPECT_EQ(counter.cells, (2 + 3 + 4) * 7);
}

}  // namespace
