#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include "app/DriveItem.h"
#include "app/EnumerateDrivesThread.h"
#include "app/UpdateFlashwareThread.h"

class Ui_MainWindow;
class QPaintEvent;

// The tool's one window: the drive table over a background picture, a help
// pane and the button row. Started with "-brand" as its only argument it is in
// branding mode and never scans; otherwise it scans for drives at once.
class MainWindow : public QMainWindow {
    Q_OBJECT
    friend class MyEventFilter;

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void on_tableWidget_cellClicked(int row, int column);
    void on_btnUpdateSerial_clicked();
    void on_btnAbout_clicked();
    void Header_Clicked(int index);
    void on_btnUpdateFirmware_clicked();
    void on_btnExit_clicked();
    void on_btnRescanForDrives_clicked();
    void _thrEnumDrives_EnumerateComplete(quint64 scanNumber, QSharedPointer<const QZ_DriveDiscoveryList> _List);
    void cmdThread_UpdateStatus(DriveItem* item);
    void cmdThread_UpdateComplete();
    void scanWorkerFinished();

private:
    // Branding mode: the Update button's action, and the writing of a copy.
    void SelectBackgroundImage();
    bool SaveBrandedApplication(const QString& imagePath);

    void setUpdating(bool updating);
    void setScanning(bool scanning);
    void PopulateDriveTable();
    void startScanWorker();

    Ui_MainWindow* ui;
    QString appName;
    QPixmap background;
    QVector<DriveItem> drives;
    bool brandingMode = false;
    QString tableStyleSheet;
    QLabel scanningLabel;
    UpdateFlashwareThread* cmdThread = nullptr;  // the current or last update run
    EnumerateDrivesThread _thrEnumDrives;

    // Scan bookkeeping. A stopped scan's worker is not interrupted inside a
    // drive command: it finishes in the background and its result, which
    // carries an older scan number, is discarded. Until it has ended, neither
    // a new scan's worker nor an update run's worker starts, so that no other
    // command reaches a drive between its commands.
    bool scanInProgress = false;       // the window shows the scanning look
    bool scanWorkerBusy = false;       // started and its finished() not yet handled
    bool scanStartPending = false;     // start the worker once the stopped one has ended
    bool updateStartPending = false;   // start cmdThread once the stopped scan's worker has ended
    quint64 currentScan = 0;           // the number of the latest scan started
};

// Writes the tool tip of the widget under the mouse into the owner's help pane
// instead of showing a tool-tip window.
class MyEventFilter : public QObject {
    Q_OBJECT

public:
    explicit MyEventFilter(MainWindow* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow* owner;
};

// The window's background: the picture in the executable's last block of type
// 1; the compiled-in picture when the file cannot be read or has no such
// block; no picture when that block cannot be fetched or is no picture.
QPixmap LoadWindowBackground(const QString& executablePath);
