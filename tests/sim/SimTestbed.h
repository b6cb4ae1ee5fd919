#pragma once

#include <map>
#include <memory>
#include <string>

#include "SimulatedDrive.h"

namespace sim {

// Emulated /dev/sgN nodes with simulated drives behind them. The process (or
// the child it starts) must run with the umockdev preload library, which
// redirects /dev to the test bed and hands SG_IO requests to the drives.
class SimTestbed {
public:
    SimTestbed();
    ~SimTestbed();
    SimTestbed(const SimTestbed&) = delete;
    SimTestbed& operator=(const SimTestbed&) = delete;

    // A node with a simulated drive behind it.
    SimulatedDrive& addDrive(int node);
    // A node with no drive behind it: every SG_IO request fails (ENOTTY).
    void addNode(int node);
    // Removes a node: opening it fails as for a missing device.
    void removeNode(int node);
    SimulatedDrive& drive(int node);

    static std::string nodePath(int node);
    // True when this process runs with the umockdev preload.
    static bool preloadActive();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
