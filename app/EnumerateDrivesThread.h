#pragma once

#include <QSharedPointer>
#include <QThread>

#include "corelib/DriveDiscovery.h"

// The scan worker: runs drive discovery off the GUI thread and hands the result
// over by a queued signal. The thread object is reused for every scan.
class EnumerateDrivesThread : public QThread {
    Q_OBJECT

public:
    explicit EnumerateDrivesThread(QObject* parent = nullptr);

    // The number that the next run reports with its result; set before start().
    void setScanNumber(quint64 number);

signals:
    // Emitted from the worker when discovery has returned. Every scan hands
    // over its own copy of the list, so a later scan never rewrites a list
    // that the receiver is still to read.
    void EnumerateComplete(quint64 scanNumber, QSharedPointer<const QZ_DriveDiscoveryList> _List);

protected:
    void run() override;

private:
    QZ_DriveDiscoveryList discoveryList{};
    quint64 scanNumber = 0;
};
