#pragma once

#include <QString>
#include <QThread>
#include <QVector>

#include "app/DriveItem.h"

// The update worker: updates the firmware of its drives one after the other
// and reports each row's new state by a queued signal. It writes only the
// status, result and message of its items and never touches a widget.
class UpdateFlashwareThread : public QThread {
    Q_OBJECT

public:
    UpdateFlashwareThread(QVector<DriveItem*> items, QString firmwareFile);

signals:
    void UpdateStatus(DriveItem* item);
    void UpdateComplete();

protected:
    void run() override;

private:
    QVector<DriveItem*> items;
    QString firmwareFile;
};
