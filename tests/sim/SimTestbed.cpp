/*
 * Emulates /dev/sgN nodes in a umockdev test bed and routes their SG_IO ioctls to SimulatedDrive
 * objects. Each node is added from a text device description and kept in a map, and addDrive also
 * creates an ioctl handler whose signal carries the drive pointer. OnIoctl resolves the caller's
 * sg_io_hdr and its CDB, data and sense buffers, passes them to the drive's handle, and copies the
 * reply's status fields back into the header. removeNode drops the device and its ioctl attachment
 * but keeps the map entry.
 */
#include "SimTestbed.h"

#include <scsi/sg.h>
#include <umockdev.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

struct Node {
    std::unique_ptr<SimulatedDrive> drive;
    UMockdevIoctlBase* handler = nullptr;
};

// For node 3 this gives P: /devices/sg3, N: sg3, DEVNAME=/dev/sg3 and dev=21:3.
std::string Description(int node)
{
    return "P: /devices/sg" + std::to_string(node) + "\nN: sg" + std::to_string(node) +
           "\nE: SUBSYSTEM=scsi_generic\nE: DEVNAME=/dev/sg" + std::to_string(node) + "\nA: dev=21:" +
           std::to_string(node) + "\n";
}

// A null error does nothing; otherwise the error is freed and its message is thrown after what.
void Check(GError* error, const char* what)
{
    if (error) {
        std::string text = std::string(what) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(text);
    }
}

// Resolves a pointer member of the request header to the caller's bytes.
uint8_t* Resolve(UMockdevIoctlData* header, size_t offset, size_t length)
{
    // A zero length gives a null buffer, and so does any resolve error, which is dropped.
    if (length == 0)
        return nullptr;
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(header, offset, length, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return data ? data->data : nullptr;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
{
    // Other ioctls return FALSE and are not handled by this callback.
    if (umockdev_ioctl_client_get_request(client) != SG_IO)
        return FALSE;
    auto* drive = static_cast<SimulatedDrive*>(userData);

    GError* error = nullptr;
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* headerData = umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), &error);
    if (error || !headerData) {
        if (error)
            g_error_free(error);
        // An unreadable header ends the call with -1 and EFAULT.
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }
    auto* header = reinterpret_cast<sg_io_hdr_t*>(headerData->data);

    SgRequest request;
    request.interfaceId = header->interface_id;
    request.direction = header->dxfer_direction;
    request.cmdLen = header->cmd_len;
    request.mxSbLen = header->mx_sb_len;
    request.dxferLen = header->dxfer_len;
    request.timeout = header->timeout;
    if (uint8_t* cdb = Resolve(headerData, offsetof(sg_io_hdr_t, cmdp), header->cmd_len))
        memcpy(request.cdb.data(), cdb, std::min<size_t>(header->cmd_len, request.cdb.size()));
    uint8_t* data = Resolve(headerData, offsetof(sg_io_hdr_t, dxferp), header->dxfer_len);
    uint8_t* sense = Resolve(headerData, offsetof(sg_io_hdr_t, sbp), header->mx_sb_len);

    const SgReply reply = drive->handle(request, data, sense);
    // A failing result leaves the header as the caller sent it; only the return value and errno
    // reach the caller.
    if (reply.ioctlResult >= 0) {
        header->status = reply.status;
        header->masked_status = reply.maskedStatus;
        header->sb_len_wr = reply.sbLenWr;
        header->host_status = reply.hostStatus;
        header->driver_status = reply.driverStatus;
        header->info = reply.info;
        header->resid = static_cast<int>(reply.resid);
    }
    umockdev_ioctl_client_complete(client, reply.ioctlResult, reply.ioctlErrno);
    return TRUE;
}

}  // namespace

struct SimTestbed::Impl {
    UMockdevTestbed* testbed = nullptr;
    std::map<int, Node> nodes;

    void create(int node)
    {
        // A duplicate throws before the test bed is touched; nodes[node] then adds an entry with
        // no drive and no handler.
        if (nodes.count(node))
            throw std::runtime_error("node " + std::to_string(node) + " exists already");
        GError* error = nullptr;
        umockdev_testbed_add_from_string(testbed, Description(node).c_str(), &error);
        Check(error, "add node");
        nodes[node];
    }
};

SimTestbed::SimTestbed() : impl_(new Impl)
{
    impl_->testbed = umockdev_testbed_new();
}

SimTestbed::~SimTestbed()
{
    // Handlers are released before the test bed, and the drives go with impl_ afterwards.
    for (auto& [number, node] : impl_->nodes)
        if (node.handler)
            g_object_unref(node.handler);
    g_object_unref(impl_->testbed);
}

SimulatedDrive& SimTestbed::addDrive(int node)
{
    impl_->create(node);
    Node& entry = impl_->nodes[node];
    entry.drive = std::make_unique<SimulatedDrive>(node);
    entry.handler = umockdev_ioctl_base_new();
    // The map entry does not move and the drive lives in a unique_ptr, so the raw pointer given to
    // the signal stays valid.
    g_signal_connect(entry.handler, "handle-ioctl", G_CALLBACK(OnIoctl), entry.drive.get());
    GError* error = nullptr;
    umockdev_testbed_attach_ioctl(impl_->testbed, nodePath(node).c_str(), entry.handler, &error);
    Check(error, "attach ioctl handler");
    return *entry.drive;
}

void SimTestbed::addNode(int node)
{
    impl_->create(node);
}

void SimTestbed::removeNode(int node)
{
    auto it = impl_->nodes.find(node);
    if (it == impl_->nodes.end())
        return;
    if (it->second.handler) {
        GError* error = nullptr;
        umockdev_testbed_detach_ioctl(impl_->testbed, nodePath(node).c_str(), &error);
        if (error)
            g_error_free(error);
    }
    // The map entry stays, so drive(node) still answers and adding the same number again throws.
    umockdev_testbed_remove_device(impl_->testbed, ("/sys/devices/sg" + std::to_string(node)).c_str());
    // The drive object stays alive: tests may still read its journal.
}

SimulatedDrive& SimTestbed::drive(int node)
{
    auto it = impl_->nodes.find(node);
    if (it == impl_->nodes.end() || !it->second.drive)
        throw std::runtime_error("no simulated drive on node " + std::to_string(node));
    return *it->second.drive;
}

std::string SimTestbed::nodePath(int node)
{
    return "/dev/sg" + std::to_string(node);
}

bool SimTestbed::preloadActive()
{
    const char* preload = getenv("LD_PRELOAD");
    // A substring test on LD_PRELOAD.
    return preload && strstr(preload, "umockdev-preload");
}

}  // namespace sim
