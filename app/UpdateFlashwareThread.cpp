/*
 * Updates each chosen row in turn on the worker thread. Each row is marked Processing, updated,
 * then given its result, message and Success or Fail, with a signal before and after each update
 * and one at the end.
 */
#include "app/UpdateFlashwareThread.h"

#include <memory>

#include "corelib/FirmwareUpdate.h"

UpdateFlashwareThread::UpdateFlashwareThread(QVector<DriveItem*> items, QString firmwareFile)
    : items(std::move(items)), firmwareFile(std::move(firmwareFile))
{
}

void UpdateFlashwareThread::run()
{
    const QByteArray path = firmwareFile.toLocal8Bit();
    for (DriveItem* item : items) {
        item->status = DriveStatus::Processing;
        emit UpdateStatus(item);

        char* buffer = nullptr;
        const uint32_t result = QZ_UpdateFlashware(&item->drive, path.constData(), &buffer);
        // The returned message buffer is freed with delete[] at the end of each pass.
        std::unique_ptr<char[]> message(buffer);
        item->result = result;
        item->message = QString::fromLatin1(message.get());
        // The new status publishes the result and message to the GUI thread.
        item->status = result == 0 ? DriveStatus::Success : DriveStatus::Fail;
        emit UpdateStatus(item);
    }
    emit UpdateComplete();
}
