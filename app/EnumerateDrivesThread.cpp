#include "app/EnumerateDrivesThread.h"

EnumerateDrivesThread::EnumerateDrivesThread(QObject* parent) : QThread(parent) {}

void EnumerateDrivesThread::setScanNumber(quint64 number)
{
    scanNumber = number;
}

void EnumerateDrivesThread::run()
{
    QZ_FindDrives(&discoveryList);  // always 0; drives that could not be probed are absent
    emit EnumerateComplete(scanNumber, QSharedPointer<const QZ_DriveDiscoveryList>::create(discoveryList));
}
