// Branded copies of the tool: its own executable with a background picture
// appended, and the branding-mode actions of the main window.
#include "app/BrandedCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "Common/Utility/FileAccess.h"
#include "app/CustomData.h"
#include "app/MainWindow.h"

// Passed to AddCustomData as the block's name; the block's type is given separately as
// CUSTOM_DATA_TYPE_BACKGROUND.
const char* const BrandingBlockName = "BrandingBackground";

namespace {

constexpr QFileDevice::Permissions BrandedCopyPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                            QFileDevice::ExeOther;

// Throws a heap pointer; every catch here takes std::runtime_error* and either deletes it or
// rethrows it to a caller that does.
[[noreturn]] void Fail(const char* text)
{
    throw new std::runtime_error(text);
}

void CopyExecutable(const QByteArray& executable, const QByteArray& copy)
{
    char* data = nullptr;
    uint32_t length = 0;
    ReadFileToBuffer(executable.constData(), &data, &length, 1);
    // The unique_ptr owns the read buffer from here on, so the buffer is freed even when Fail
    // throws below.
    std::unique_ptr<char[]> bytes(data);
    if (!bytes)
        Fail("Cannot open File for reading");
    if (WriteBufferToFile(copy.constData(), bytes.get(), length, 0, SEEK_SET, 1) != 0)
        Fail("Cannot write Binary File");
}

}  // namespace

void WriteBrandedCopy(const QString& executablePath, const QString& outputPath, const QString& imagePath)
{
    const QByteArray output = outputPath.toUtf8();
    // The partial file sits beside the output, for example "App.partial-4242" for output "App" and
    // process 4242, so the rename stays within one directory and two running copies never share
    // it.
    const QByteArray partial = output + ".partial-" + QByteArray::number(static_cast<qlonglong>(getpid()));
    try {
        CopyExecutable(executablePath.toUtf8(), partial);
        // In and out are the same file: AddCustomData reads it whole before rewriting it. The
        // image path goes in the local 8-bit encoding, the others in UTF-8.
        AddCustomData(partial.constData(), partial.constData(), imagePath.toLocal8Bit().constData(),
                      BrandingBlockName, CUSTOM_DATA_TYPE_BACKGROUND);
        if (!QFile::setPermissions(QString::fromUtf8(partial), BrandedCopyPermissions))
            Fail("Cannot set the permissions of Binary File");
        // rename replaces any file at the output in one step.
        if (rename(partial.constData(), output.constData()) != 0)
            Fail("Cannot write Binary File");
    } catch (std::runtime_error*) {
        // Removes the partial file whichever step failed (a missing file just makes unlink fail),
        // then rethrows the same pointer.
        unlink(partial.constData());
        throw;
    }
}

void MainWindow::SelectBackgroundImage()
{
    const QString imagePath = QFileDialog::getOpenFileName(this, tr("Select Background Image"), QString(),
                                                           tr("Supported Images (*.bmp *.png);;All Files (*.*)"));
    if (imagePath.isEmpty())
        return;

    // Preview the picture behind the form; the window always returns to its
    // own background afterwards.
    const QPixmap own = background;
    QPixmap preview;
    // A picture that cannot be loaded leaves the current background, yet the confirmation still
    // follows.
    if (preview.load(imagePath))
        background = preview;
    // repaint paints at once, so the preview shows before the modal questions block the window.
    repaint();
    // Its result is not needed: the background is restored either way.
    SaveBrandedApplication(imagePath);
    background = own;
    repaint();
}

bool MainWindow::SaveBrandedApplication(const QString& imagePath)
{
    const QMessageBox::StandardButton answer = QMessageBox::information(
        this, tr("Confirm Background Image"),
        tr("The background image has been applied. Are you satisfied with the results? To accept the changes, click "
           "Yes. Otherwise, click No to return without saving the changes."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return false;

    const QString outputPath = QFileDialog::getSaveFileName(this, tr("Save Branded Application As"), QString(), QString());
    if (outputPath.isEmpty())
        return false;

    try {
        WriteBrandedCopy(QCoreApplication::applicationFilePath(), outputPath, imagePath);
    } catch (std::runtime_error* error) {
        QMessageBox::critical(this, tr("Error"),
                              tr("There was an error creating the branded application:\r\n") +
                                  QString::fromLocal8Bit(error->what()),
                              QMessageBox::Ok);
        delete error;
        return false;
    }
    QMessageBox::information(this, tr("Success"), tr("Branding process has completed successfully."), QMessageBox::Ok);
    return true;
}
