// The About button and the serial-EEPROM action of the main window.
#include <QFileDialog>
#include <QMessageBox>

#include "app/AboutWindow.h"
#include "app/MainWindow.h"

void MainWindow::on_btnAbout_clicked()
{
    AboutWindow about(this, appName);
    about.exec();
}

void MainWindow::on_btnUpdateSerial_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Select Serial EEPROM File"), QString(),
                                                      tr("Serial EEPROM files (*.bin)"));
    if (file.isEmpty())
        return;
    // The file is not read and no drive is addressed.
    QMessageBox notice(QMessageBox::Information, tr("Processing The Command"),
                       tr("Please wait. This process may take up to 10 minutes."), QMessageBox::Cancel, this);
    notice.exec();
}
