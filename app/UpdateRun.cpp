// The update run of the main window: the Update Firmware button, the worker's
// reports, and the messages behind the status icons.
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "app/MainWindow.h"
#include "ui_MainWindow.h"

namespace {

bool IsChecked(const DriveItem& item)
{
    return item.checkBox && item.checkBox->checkState() == Qt::Checked;
}

}  // namespace

void MainWindow::on_btnUpdateFirmware_clicked()
{
    if (brandingMode) {
        SelectBackgroundImage();
        return;
    }
    if (std::none_of(drives.begin(), drives.end(), IsChecked)) {
        QMessageBox::critical(this, tr("Error"), tr("Please select at least one drive before proceeding."),
                              QMessageBox::Ok);
        return;
    }

    const QString file =
        QFileDialog::getOpenFileName(this, tr("Select Firmware File"), QString(),
                                     tr("Supported files (*.vic *.FFP);;Firmware files (*.vic);;Firmware Packages (*.FFP)"));
    if (file.isEmpty())
        return;

    QMessageBox warning(QMessageBox::Warning, tr("Warning"),
                        tr("Automatic restart may occur after this operation. You should save all unsaved data before "
                           "proceeding.\nIf you wish to cancel the operation and save unsaved data now, click Cancel, "
                           "otherwise click Proceed."),
                        QMessageBox::NoButton, this);
    warning.addButton(tr("Cancel"), QMessageBox::NoRole);
    QPushButton* proceed = warning.addButton(tr("Proceed"), QMessageBox::YesRole);
    warning.exec();
    if (warning.clickedButton() != proceed)
        return;

    setUpdating(true);
    // The rows checked at this moment, in table order.
    QVector<DriveItem*> items;
    for (DriveItem& item : drives) {
        if (!IsChecked(item))
            continue;
        item.status = DriveStatus::Pending;
        UpdateStatusIcon(&item);
        items.append(&item);
    }

    if (cmdThread) {
        cmdThread->wait();  // the previous run has reported its completion
        delete cmdThread;
    }
    cmdThread = new UpdateFlashwareThread(items, file);
    connect(cmdThread, &UpdateFlashwareThread::UpdateStatus, this, &MainWindow::cmdThread_UpdateStatus);
    connect(cmdThread, &UpdateFlashwareThread::UpdateComplete, this, &MainWindow::cmdThread_UpdateComplete);
    // A stopped scan's worker may still be probing the drives: the rows stay
    // Pending and the run starts when that worker has ended.
    if (scanWorkerBusy)
        updateStartPending = true;
    else
        cmdThread->start(QThread::InheritPriority);
}

void MainWindow::cmdThread_UpdateStatus(DriveItem* item)
{
    UpdateStatusIcon(item);
}

void MainWindow::cmdThread_UpdateComplete()
{
    setUpdating(false);
}

void MainWindow::setUpdating(bool updating)
{
    ui->btnUpdateFirmware->setEnabled(!updating);
    ui->btnRescanForDrives->setEnabled(!updating);
    ui->btnUpdateSerial->setEnabled(!updating);
}

void MainWindow::on_tableWidget_cellClicked(int row, int column)
{
    if (column != 1 || row < 0 || row >= drives.size())
        return;
    const DriveItem& item = drives[row];
    // Loading the status first makes the message that it published visible.
    const DriveStatus status = item.status.load();
    if (status == DriveStatus::Success)
        QMessageBox::information(this, tr("Upgrade process was successful."), item.message, QMessageBox::Ok);
    else if (status == DriveStatus::Fail)
        QMessageBox::information(this, tr("Upgrade process has failed."), item.message, QMessageBox::Ok);
}
