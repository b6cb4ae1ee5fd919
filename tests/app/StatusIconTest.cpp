/*
 * Checks how UpdateStatusIcon turns a DriveItem's status into what its label shows, and how
 * CreateCenteredCellWidget places a widget in a table cell. Each Row owns a cell widget that
 * parents a label, and points the item at that label. Row::show sets the status before each
 * update. Still statuses are compared pixel by pixel with the resource images. The processing
 * status is checked through the label's movie and the number of QMovie children the label holds.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/DriveItem.h"

namespace {

// A row whose status label lives in a cell, as in the table.
struct Row {
    Row()
    {
        // The label is parented to the cell, so it is destroyed with the Row; the item only keeps
        // a pointer to it.
        item.statusLabel = new QLabel(&cell);
    }
    QWidget cell;
    DriveItem item;

    QLabel* label() const { return item.statusLabel; }
    // Counts every QMovie parented to the label, not just the attached one, so an animation left
    // behind after a switch still shows up in the count.
    int movies() const { return static_cast<int>(label()->findChildren<QMovie*>().size()); }
    void show(DriveStatus status)
    {
        item.status = status;
        UpdateStatusIcon(&item);
    }
};

TEST(StatusIcon, StillStatusesShowTheirPictures)
{
    const std::pair<DriveStatus, const char*> stills[] = {{DriveStatus::Idle, ":pics/status_idle"},
                                                          {DriveStatus::Pending, ":pics/status_pending"},
                                                          {DriveStatus::Success, ":pics/status_success"},
                                                          {DriveStatus::Fail, ":pics/status_fail"}};
    for (const auto& [status, resource] : stills) {
        SCOPED_TRACE(resource);
        Row row;
        row.show(status);
        ASSERT_FALSE(row.label()->pixmap().isNull());
        EXPECT_EQ(Pixels(row.label()->pixmap().toImage()), Pixels(QImage(QLatin1String(resource))));
        EXPECT_EQ(row.label()->movie(), nullptr);
    }
}

TEST(StatusIcon, ProcessingPlaysTheAnimationFromItsFirstFrame)
{
    Row row;
    row.show(DriveStatus::Processing);
    QMovie* movie = row.label()->movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->fileName(), QStringLiteral(":pics/status_processing"));
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_EQ(movie->currentFrameNumber(), 0);
}

// Processing is shown twice in a row to check that repeating it adds no second movie. The three
// runs check that the count goes back to zero each time, with run 1 ending on Fail instead of
// Success.
TEST(StatusIcon, ALabelHoldsAtMostOneAnimationAndReleasesItForAStillPicture)
{
    Row row;
    for (int run = 0; run < 3; ++run) {
        row.show(DriveStatus::Pending);
        EXPECT_EQ(row.movies(), 0);
        row.show(DriveStatus::Processing);
        row.show(DriveStatus::Processing);
        EXPECT_EQ(row.movies(), 1) << "run " << run;
        row.show(run == 1 ? DriveStatus::Fail : DriveStatus::Success);
        EXPECT_EQ(row.movies(), 0) << "run " << run;
        EXPECT_EQ(row.label()->movie(), nullptr);
        EXPECT_FALSE(row.label()->pixmap().isNull());
    }
}

TEST(StatusIcon, AnUnknownStatusChangesNothing)
{
    Row row;
    row.show(DriveStatus::Success);
    const QImage before = row.label()->pixmap().toImage();
    // 5 and -1 are outside the listed statuses; the label must keep its earlier picture, or its
    // one running movie.
    row.show(static_cast<DriveStatus>(5));
    EXPECT_EQ(row.label()->pixmap().toImage(), before);
    row.show(DriveStatus::Processing);
    row.show(static_cast<DriveStatus>(-1));
    EXPECT_EQ(row.movies(), 1);
}

TEST(CenteredCell, HoldsItsContentCentredAndTakesItOverOnASecondWrap)
{
    QWidget table;
    auto* box = new QCheckBox();
    std::unique_ptr<QWidget> first(CreateCenteredCellWidget(&table, box));
    EXPECT_EQ(first->parent(), &table);
    EXPECT_EQ(box->parent(), first.get());
    auto* layout = qobject_cast<QGridLayout*>(first->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->itemAtPosition(0, 0)->widget(), box);
    EXPECT_EQ(layout->itemAtPosition(0, 0)->alignment(), Qt::AlignCenter);

    // Wrapping the same box again moves it into the new cell, so destroying the first cell
    // afterwards must leave the box alive.
    std::unique_ptr<QWidget> second(CreateCenteredCellWidget(&table, box));
    EXPECT_EQ(box->parent(), second.get());
    first.reset();  // the replaced cell goes, the content stays
    EXPECT_EQ(box->parent(), second.get());
}

}  // namespace
