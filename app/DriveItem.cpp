/*
 * Shows a drive row's status in its label and wraps widgets for table cells. A still picture
 * replaces any animation, Processing starts a fresh animation parented to the label, and each
 * switch releases the animation the label has just stopped showing.
 */
#include "app/DriveItem.h"

#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QWidget>

namespace {

// Stops and deletes an animation that UpdateStatusIcon gave the label, once
// the label no longer shows it.
void ReleaseMovie(QLabel* label, QMovie* movie)
{
    // The parent test limits deletion to animations made by ShowAnimation, and the label test
    // spares one the label still displays.
    if (movie && movie->parent() == label && label->movie() != movie) {
        movie->stop();
        delete movie;
    }
}

void ShowStill(QLabel* label, const char* resource)
{
    // This is taken before setPixmap, which clears the label's movie, so the old animation can
    // still be found and released.
    QMovie* previous = label->movie();
    label->setPixmap(QPixmap(QString::fromLatin1(resource)));
    ReleaseMovie(label, previous);
}

void ShowAnimation(QLabel* label)
{
    QMovie* previous = label->movie();
    // Parenting it to the label is what marks it for ReleaseMovie.
    auto* movie = new QMovie(QStringLiteral(":pics/status_processing"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    ReleaseMovie(label, previous);
}

}  // namespace

void UpdateStatusIcon(DriveItem* item)
{
    if (!item || !item->statusLabel)
        return;
    QLabel* label = item->statusLabel;
    switch (item->status.load()) {
    case DriveStatus::Idle:
        ShowStill(label, ":pics/status_idle");
        break;
    case DriveStatus::Pending:
        ShowStill(label, ":pics/status_pending");
        break;
    case DriveStatus::Processing:
        ShowAnimation(label);
        break;
    case DriveStatus::Success:
        ShowStill(label, ":pics/status_success");
        break;
    case DriveStatus::Fail:
        ShowStill(label, ":pics/status_fail");
        break;
    }
}

QWidget* CreateCenteredCellWidget(QWidget* parent, QWidget* content)
{
    auto* cell = new QWidget(parent);
    auto* layout = new QGridLayout(cell);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, 0, Qt::AlignCenter);
    return cell;
}
