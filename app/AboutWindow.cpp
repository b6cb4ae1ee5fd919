/*
 * Sets up the generated form, puts the name into the label and the window title and the fixed
 * version as "Version 1.3.6"; OK closes the dialog and the destructor frees the form.
 */
#include "app/AboutWindow.h"

#include "ui_AboutWindow.h"

namespace {
const char* const Version = "1.3.6";
}

AboutWindow::AboutWindow(QWidget* parent, const QString& appName) : QDialog(parent), ui(new Ui_AboutWindow)
{
    ui->setupUi(this);
    // Plain text: the name comes from the executable's file name.
    ui->lblAppName->setTextFormat(Qt::PlainText);
    ui->lblAppName->setText(appName);
    setWindowTitle(QStringLiteral("About ") + appName);
    ui->lblVersionString->setText(QString::asprintf("Version %s", Version));
}

AboutWindow::~AboutWindow()
{
    delete ui;
}

void AboutWindow::on_btnOK_clicked()
{
    close();
}
