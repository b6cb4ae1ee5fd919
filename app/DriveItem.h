#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

#include "corelib/DriveDiscovery.h"

class QCheckBox;
class QLabel;
class QWidget;

// The state of one drive row.
enum class DriveStatus : int32_t {
    Idle = 0,
    Pending = 1,
    Processing = 2,
    Success = 3,
    Fail = 4,
};

// A row's status, shared between the GUI thread and an update worker. The
// worker writes a row's result and message before it stores the new status;
// storing publishes them (release), and the GUI loads the status (acquire)
// before it reads them. Copies take the value as it is at that moment.
class RowStatus {
public:
    RowStatus(DriveStatus status = DriveStatus::Idle) : value_(status) {}
    RowStatus(const RowStatus& other) : value_(other.load()) {}
    RowStatus& operator=(const RowStatus& other)
    {
        store(other.load());
        return *this;
    }
    RowStatus& operator=(DriveStatus status)
    {
        store(status);
        return *this;
    }
    operator DriveStatus() const { return load(); }

    DriveStatus load() const { return value_.load(std::memory_order_acquire); }
    void store(DriveStatus status) { value_.store(status, std::memory_order_release); }

private:
    std::atomic<DriveStatus> value_;
};

// One row of the drive table, in row order in the window's list.
struct DriveItem {
    QZ_DiscoveredDrive drive{};    // the discovery record, the target of an update
    int32_t index = 0;             // its position in the discovery list
    uint32_t result = 0;           // result code of the last update, 0 for success
    QCheckBox* checkBox = nullptr;  // column 0; owned by its table cell once shown
    QLabel* statusLabel = nullptr;  // column 1; owned by its table cell once shown
    QString message;               // text of the last update
    bool checked = false;          // the check box's initial state
    RowStatus status;
};

// Shows the icon of the item's status in its status label: a still picture for
// Idle, Pending, Success and Fail, the animation (from its first frame) for
// Processing; any other value changes nothing. A label holds at most one
// animation, and it is stopped and released when a still picture replaces it.
void UpdateStatusIcon(DriveItem* item);

// A new widget, child of parent, that holds content centred in a grid layout
// without spacing or margins; content moves into it.
QWidget* CreateCenteredCellWidget(QWidget* parent, QWidget* content);
