#pragma once

#include <QDialog>
#include <QString>

class Ui_AboutWindow;

// The About dialog: the tool's name, its version and a copyright line.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    AboutWindow(QWidget* parent, const QString& appName);
    ~AboutWindow() override;

private slots:
    void on_btnOK_clicked();

private:
    Ui_AboutWindow* ui;
};
