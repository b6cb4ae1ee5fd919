/*
 * Builds and runs the main window. Drive scans run on a reused worker whose numbered results fill
 * the row list and the table; a stopped scan's late result is dropped. An update run is held back
 * until any finishing scan worker has ended, and the scan worker's finished() signal is where
 * held-back starts happen. The background comes from a block appended to the executable, with a
 * compiled-in fallback. An event filter sends tool tips to the help pane.
 */
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/CustomData.h"
#include "ui_MainWindow.h"

namespace {

// Character widths of the table's columns, in widths of '0'.
constexpr int kColumnCharacters[] = {3, 4, 40, 20, 8, 30, 7};
// These are pixels added to each column's character width.
constexpr int kColumnPadding = 10;

// A zero-terminated text field of a discovery record, as Latin-1, never read
// past the field.
template <size_t N>
QString FieldText(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its end without a zero is read as all N characters.
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, N)));
}

// OEM id and customer id as signed 32-bit numbers, then the configuration id.
QString SignatureText(const QZ_DiscoveredDrive& drive)
{
    // The casts make a field holding 4294967295 print as -1, giving for example "-1-7-" followed
    // by the configuration id.
    return QString::asprintf("%d-%d-", static_cast<int32_t>(drive.OemId), static_cast<int32_t>(drive.CustomerId)) +
           FieldText(drive.ConfigId);
}

QString CapacityText(const QZ_DiscoveredDrive& drive)
{
    // For example, 476940 MB divided by 1024 gives 465.7617, which prints as "465.76".
    const float gigabytes = static_cast<float>(drive.RawCapacityMB) / 1024;
    return QString::asprintf("%4.2f", gigabytes);
}

QFont TableFont(bool bold)
{
    QFont font(QStringLiteral("Courier New"), 8);
    if (bold)
        font.setBold(true);
    return font;
}

}  // namespace

QPixmap LoadWindowBackground(const QString& executablePath)
{
    const QByteArray path = executablePath.toUtf8();
    try {
        // The first pass only chooses between the compiled-in picture, used when the file is
        // unreadable or has no type-1 block, and the block's picture.
        const std::vector<CustomDataRecord> records = ListCustomData(path.constData());
        bool found = false;
        for (const CustomDataRecord& record : records)
            found = found || record.trailer.type == CUSTOM_DATA_TYPE_BACKGROUND;
        if (!found)
            throw new std::runtime_error("Custom Data with specified type not found.");
    } catch (std::runtime_error* error) {
        delete error;
        return QPixmap(QStringLiteral(":pics/bkg"));
    }

    QPixmap picture;
    try {
        const std::vector<uint8_t> data = GetCustomData(path.constData(), CUSTOM_DATA_TYPE_BACKGROUND);
        // An empty block, or bytes that are no picture, leave the pixmap null, and paintEvent then
        // draws nothing.
        if (!data.empty())
            picture.loadFromData(data.data(), static_cast<uint>(data.size()));
    } catch (std::runtime_error* error) {
        delete error;
    }
    return picture;
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui_MainWindow),
      tableStyleSheet(QStringLiteral("QTableView::item { border: 0px; margin: 0px; padding: 4px;}")),
      scanningLabel(tr("\n\n\n\n\n\n\t\t\tScanning For Drives. Please wait...")),
      _thrEnumDrives(this)
{
    QFont noticeFont(QStringLiteral("Courier New"), 12);
    noticeFont.setBold(true);
    scanningLabel.setFont(noticeFont);

    ui->setupUi(this);
    scanningLabel.hide();

    // The base name of the first argument becomes the title; "tool.exe" gives "tool".
    appName = QFileInfo(QCoreApplication::arguments().value(0)).baseName();
    setWindowTitle(appName);

    auto* filter = new MyEventFilter(this);
    // The filter is installed on the table and the five buttons, so their tool tips go to the help
    // pane.
    for (QWidget* widget : {static_cast<QWidget*>(ui->tableWidget), static_cast<QWidget*>(ui->btnAbout),
                            static_cast<QWidget*>(ui->btnExit), static_cast<QWidget*>(ui->btnRescanForDrives),
                            static_cast<QWidget*>(ui->btnUpdateFirmware), static_cast<QWidget*>(ui->btnUpdateSerial)})
        widget->installEventFilter(filter);

    ui->btnUpdateSerial->hide();

    // Held-back scan and update starts depend on this connection.
    connect(&_thrEnumDrives, &QThread::finished, this, &MainWindow::scanWorkerFinished);

    const QStringList arguments = QCoreApplication::arguments();
    // Branding mode needs exactly one argument, "-brand"; any extra argument leaves the window in
    // scan mode.
    brandingMode = arguments.size() == 2 && arguments.at(1) == QLatin1String("-brand");
    if (!brandingMode)
        on_btnRescanForDrives_clicked();

    connect(ui->tableWidget->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::Header_Clicked);

    if (brandingMode) {
        ui->btnUpdateFirmware->setText(tr("Create Branded App..."));
        ui->btnUpdateSerial->setEnabled(false);
        ui->btnRescanForDrives->setEnabled(false);
    }

    background = LoadWindowBackground(QCoreApplication::applicationFilePath());
}

MainWindow::~MainWindow()
{
    // No thread object may be destroyed while its thread runs: a scan worker
    // still inside discovery, or an update run, is waited for.
    scanStartPending = false;
    updateStartPending = false;
    _thrEnumDrives.wait();
    if (cmdThread) {
        cmdThread->wait();
        delete cmdThread;
    }
    delete ui;
}

void MainWindow::paintEvent(QPaintEvent*)
{
    if (background.isNull())
        return;
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawPixmap(0, 0, background);
}

void MainWindow::on_btnExit_clicked()
{
    // std::exit ends the process with status 0 without returning from application.exec().
    exit(0);
}

void MainWindow::on_btnRescanForDrives_clicked()
{
    if (scanInProgress) {
        // Stop: back to idle at once with the rows of the last completed scan.
        scanInProgress = false;
        // Clearing this flag keeps scanWorkerFinished from starting a worker for the abandoned
        // scan.
        scanStartPending = false;
        PopulateDriveTable();
        setScanning(false);
        return;
    }

    setScanning(true);
    scanInProgress = true;
    // Each scan gets a new number, so a result tagged with an older number is recognised as stale.
    ++currentScan;
    connect(&_thrEnumDrives, &EnumerateDrivesThread::EnumerateComplete, this,
            &MainWindow::_thrEnumDrives_EnumerateComplete, Qt::UniqueConnection);
    if (scanWorkerBusy)
        scanStartPending = true;  // a stopped scan's worker is still finishing
    else
        startScanWorker();
}

void MainWindow::startScanWorker()
{
    // The flag is set before start so that the button and the update run see the worker as busy
    // from this point on.
    scanWorkerBusy = true;
    _thrEnumDrives.setScanNumber(currentScan);
    _thrEnumDrives.start(QThread::InheritPriority);
}

void MainWindow::scanWorkerFinished()
{
    scanWorkerBusy = false;
    if (updateStartPending) {
        updateStartPending = false;
        // QThread::start does nothing while the thread is still running, hence the wait before
        // starting another thread.
        _thrEnumDrives.wait();  // finished() comes just before the thread ends
        cmdThread->start(QThread::InheritPriority);
    } else if (scanStartPending && scanInProgress) {
        scanStartPending = false;
        _thrEnumDrives.wait();
        startScanWorker();
    }
}

void MainWindow::_thrEnumDrives_EnumerateComplete(quint64 scanNumber,
                                                  QSharedPointer<const QZ_DriveDiscoveryList> _List)
{
    // Example: scan 3 is stopped and scan 4 started, so the late result numbered 3 differs from
    // currentScan and is ignored.
    if (!scanInProgress || scanNumber != currentScan || !_List)
        return;  // the result of a stopped scan
    scanInProgress = false;

    drives.clear();
    // The count is clamped, so a negative or too large count never indexes past
    // QZ_MAX_DISCOVERED_DRIVES entries.
    const int count = qBound(0, static_cast<int>(_List->count), QZ_MAX_DISCOVERED_DRIVES);
    for (int i = 0; i < count; ++i) {
        DriveItem item;
        item.drive = _List->drives[i];
        item.index = i;
        // These widgets have no parent yet; PopulateDriveTable moves each one into its table cell.
        item.checkBox = new QCheckBox();
        item.checkBox->setChecked(item.checked);
        item.statusLabel = new QLabel();
        drives.append(item);
    }

    setScanning(false);
    PopulateDriveTable();
}

void MainWindow::setScanning(bool scanning)
{
    ui->btnUpdateFirmware->setEnabled(!scanning);
    ui->btnRescanForDrives->setText(scanning ? tr("Stop Rescanning") : tr("Rescan For Drives"));
    ui->tableWidget->setEnabled(!scanning);
    if (scanning) {
        // The label is parented to the table so that the notice overlays it during the scan.
        scanningLabel.setParent(ui->tableWidget);
        scanningLabel.show();
    } else {
        scanningLabel.hide();
    }
}

void MainWindow::PopulateDriveTable()
{
    QTableWidget* table = ui->tableWidget;
    const QFont bodyFont = TableFont(false);
    table->setFont(bodyFont);
    table->horizontalHeader()->setFont(TableFont(true));

    table->setRowCount(static_cast<int>(drives.size()));
    for (int row = 0; row < drives.size(); ++row) {
        DriveItem& item = drives[row];
        // The argument builds the new cell, and reparents the widget into it, before setCellWidget
        // deletes the old cell. This lets a repopulate keep the same check box and label.
        table->setCellWidget(row, 0, CreateCenteredCellWidget(table, item.checkBox));
        table->setCellWidget(row, 1, CreateCenteredCellWidget(table, item.statusLabel));
        UpdateStatusIcon(&item);

        const QZ_DiscoveredDrive& drive = item.drive;
        const QString texts[] = {FieldText(drive.ModelNumber), FieldText(drive.SerialNumber),
                                 FieldText(drive.FirmwareRevision), SignatureText(drive), CapacityText(drive)};
        for (int i = 0; i < 5; ++i) {
            table->setCellWidget(row, 2 + i, new QLabel(texts[i], table));
            table->cellWidget(row, 2 + i)->setFont(bodyFont);
        }
    }

    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    // Example: with '0' 6 pixels wide, column 0 is 3*6+10 = 28 pixels and column 2 is 40*6+10 =
    // 250.
    const int zeroWidth = QFontMetrics(table->font()).horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < table->columnCount() && column < 7; ++column)
        table->horizontalHeader()->resizeSection(column, kColumnCharacters[column] * zeroWidth + kColumnPadding);
    table->setStyleSheet(tableStyleSheet);
}

void MainWindow::Header_Clicked(int index)
{
    // Only a click on the check box column acts. If every box is checked, all are cleared;
    // otherwise all are checked.
    if (index != 0 || drives.isEmpty())
        return;
    bool allChecked = true;
    for (const DriveItem& item : drives)
        allChecked = allChecked && item.checkBox->checkState() == Qt::Checked;
    for (DriveItem& item : drives)
        item.checkBox->setChecked(!allChecked);
}

MyEventFilter::MyEventFilter(MainWindow* owner) : QObject(owner), owner(owner) {}

bool MyEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The inherits test guards the static_cast below.
    if (!watched->inherits("QWidget"))
        return false;
    const QString tip = static_cast<QWidget*>(watched)->toolTip();
    if (tip.isEmpty())
        return false;
    if (event->type() == QEvent::Enter || event->type() == QEvent::ToolTip) {
        owner->ui->textExplanation->setText(tip);
        // Consuming the event keeps the tool-tip window from appearing; any other event passes on.
        return true;
    }
    return false;
}
