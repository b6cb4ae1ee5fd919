#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DriveTestSupport.h"
#include "app/EnumerateDrivesThread.h"
#include "app/MainWindow.h"

// Windows among simulated drives. The scan worker sleeps on its own thread, so
// the clock is one that threads may share; a test can hold its sleeps to keep
// a scan inside discovery.
class WindowTest : public testing::Test {
public:
    template <typename T>
    static T* Find(const MainWindow& window, const char* name)
    {
        T* widget = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QTableWidget* Table(const MainWindow& window) { return Find<QTableWidget>(window, "tableWidget"); }
    static QPushButton* Rescan(const MainWindow& window) { return Find<QPushButton>(window, "btnRescanForDrives"); }
    static QString CellText(const MainWindow& window, int row, int column)
    {
        auto* label = qobject_cast<QLabel*>(Table(window)->cellWidget(row, column));
        return label ? label->text() : QStringLiteral("(no label)");
    }
    static bool Scanning(const MainWindow& window) { return Rescan(window)->text() == "Stop Rescanning"; }
    static QCheckBox* CheckBox(const MainWindow& window, int row)
    {
        QWidget* cell = Table(window)->cellWidget(row, 0);
        return cell ? cell->findChild<QCheckBox*>() : nullptr;
    }
    static QLabel* StatusLabel(const MainWindow& window, int row)
    {
        QWidget* cell = Table(window)->cellWidget(row, 1);
        return cell ? cell->findChild<QLabel*>() : nullptr;
    }
    // The status icon a row shows, by name.
    static QString Icon(const MainWindow& window, int row)
    {
        QLabel* label = StatusLabel(window, row);
        if (!label)
            return "none";
        if (label->movie())
            return label->movie()->state() == QMovie::Running ? "processing" : "stopped movie";
        const QImage shown = Pixels(label->pixmap().toImage());
        for (const char* name : {"idle", "pending", "success", "fail"})
            if (shown == Pixels(QImage(QString(":pics/status_") + name)))
                return name;
        return "other";
    }

    // Waits until the window is idle again and its scan worker has ended.
    static bool WaitForScanEnd(const MainWindow& window)
    {
        bool idle = WaitFor([&] { return !Scanning(window); });
        auto* worker = window.findChild<EnumerateDrivesThread*>();
        return idle && worker && worker->wait(20000);
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim::SimTestbed::preloadActive()) << "run under the sim-wrapper of tests/sim";
    }

    // Drives on nodes 0 to drives - 1; every other node is missing.
    void PopulateBed(int drives)
    {
        for (int node = 0; node < drives; ++node)
            bed.addDrive(node);
    }

    sim::SimTestbed bed;
    FixedSystemTrace trace{"[    1.000000] sim: kernel log line\n"};
    SharedVirtualClock clock;
};
