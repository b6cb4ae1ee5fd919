// The drive's side of the panic logs and the vendor tools: the panic-log
// directory and slots, the power-fail lock, the PSID PIN, the grown-defect
// tools, the grown-defect root file and random data.
#include <algorithm>
#include <random>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

// Implements the drive side of a set of vendor SCT actions: the panic-log directory, slot reads
// and erases, the power-fail lock, PSID PINs, the grown-defect tools, the grown-defect root file
// and random data. installVendorTools creates one shared VendorTools record, seeds its generator
// from the node number and fills three panic-log slots. It then registers one lambda per action
// and function pair, and each lambda reads or changes that record through vendorTools_. The
// accessors at the end give tests the same state under mutex_, and they dereference vendorTools_
// without a check, so they rely on the constructor having called installVendorTools.
constexpr uint16_t ACTION_PANIC_LOG = 0xC601;
constexpr uint16_t ACTION_PFLOCK = 0xC607;
constexpr uint16_t ACTION_PSID_PIN = 0xC612;
constexpr uint16_t ACTION_GROWN_DEFECTS = 0xC613;
constexpr uint16_t ACTION_RANDOM_DATA = 0xC614;
constexpr uint16_t ACTION_ROOT_FILE = 0xC805;

// Status words an action puts in SctResult.status; the host sees them as the extended status of
// the next SCT status read.
constexpr uint16_t STATUS_INVALID_FUNCTION = 0x0001;
constexpr uint16_t STATUS_DIAGNOSTIC_LOCKED = 0xC005;
constexpr uint16_t STATUS_INVALID_SECTOR_COUNT = 0xC00A;
constexpr uint16_t STATUS_INVALID_PARAMETER = 0xC00B;
constexpr uint16_t STATUS_INVALID_SLOT = 0xC045;
constexpr uint16_t STATUS_PANIC_READ_ERROR = 0xC047;
constexpr uint16_t STATUS_NOT_LOCKED = 0xC057;
constexpr uint16_t STATUS_SECURITY_STILL_SET = 0xC058;

// The directory packs SLOTS entries of ENTRY_SIZE bytes, 16 × 36 = 576 bytes, into a
// DIRECTORY_SIZE reply, so its last 448 bytes stay zero.
constexpr size_t SLOTS = 16;
constexpr size_t ENTRY_SIZE = 36;
constexpr size_t DIRECTORY_SIZE = 1024;
// Index of the key-sector byte that names the panic-log slot.
constexpr size_t SLOT_BYTE = 6;
// Size of both the grown-list reply and the root file; at DEFECT_ENTRY_SIZE bytes per defect it
// holds 1024 entries.
constexpr size_t GROWN_DEFECTS_SIZE = 8192;
constexpr size_t DEFECT_ENTRY_SIZE = 8;
constexpr uint8_t ROOT_FILE_GROWN_DEFECTS = 0x1A;

// Deterministic filler of any length. Byte i is (i * 7 + i / 251 + seed) mod 256, so i = 0 gives
// seed and i = 1 gives seed + 7, and the i / 251 term adds one more every 251 bytes.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251 + seed);
    return bytes;
}

// Builds a readable slot whose fields all derive from seed. For seed 2 and length 700: transaction
// 42, sync code 0xA55A0002, page address 0x2000, size 764 and a 700-byte log. crcValid only sets
// the flag and does not change the log.
PanicLogSlot DefaultSlot(uint8_t seed, size_t length, bool crcValid)
{
    PanicLogSlot slot;
    slot.headerPrefix = {0x50, 0x4E, 0x43, 0x4C, 0x4F, 0x47, seed, 0x01};
    slot.transactionNumber = 40u + seed;
    slot.syncCode = 0xA55A0000u + seed;
    slot.unlockLevel = 2;
    slot.size = static_cast<uint32_t>(length + 64);
    slot.ePageAddress = 0x1000u * seed;
    slot.logIsValid = 1;
    slot.crcIsValid = crcValid ? 1 : 0;
    slot.log = Pattern(length, seed);
    return slot;
}

}  // namespace

// State shared by the vendor-tool action lambdas and the test accessors; each drive owns one
// record, made by installVendorTools.
struct SimulatedDrive::VendorTools {
    std::array<PanicLogSlot, SLOTS> slots;
    // Slots erased by function 2 of the panic-log action, in order; erasing the same slot twice
    // records it twice.
    std::vector<unsigned> erasures;
    PFLockSettings lock;
    std::vector<PsidPinSetting> pins;
    size_t injectedBytesTaken = 0;  // of the data written since the command sector
    // Default root file served by the root-file action until setGrownDefectRootFile replaces it.
    std::vector<uint8_t> rootFile = Pattern(GROWN_DEFECTS_SIZE, 0x3D);
    std::mt19937 random;

    // Serializes every slot into its 36-byte entry at i * 36. The header prefix fills bytes 0–7,
    // six 32-bit fields follow at 8–31, and two 16-bit flags sit at 32 and 34. For slot 2 the
    // entry starts at 72 and its size field is at 92. When dataSize is unset, the entry reports
    // the log's length instead.
    std::vector<uint8_t> directory() const
    {
        std::vector<uint8_t> d(DIRECTORY_SIZE, 0);
        for (size_t i = 0; i < SLOTS; ++i) {
            const PanicLogSlot& s = slots[i];
            const size_t at = i * ENTRY_SIZE;
            std::copy(s.headerPrefix.begin(), s.headerPrefix.end(), d.begin() + at);
            Put32(d, at + 8, s.transactionNumber);
            Put32(d, at + 12, s.syncCode);
            Put32(d, at + 16, s.unlockLevel);
            Put32(d, at + 20, s.size);
            Put32(d, at + 24, s.dataSize.value_or(static_cast<uint32_t>(s.log.size())));
            Put32(d, at + 28, s.ePageAddress);
            Put16(d, at + 32, s.logIsValid);
            Put16(d, at + 34, s.crcIsValid);
        }
        return d;
    }
};

void SimulatedDrive::installVendorTools()
{
    vendorTools_ = std::make_shared<VendorTools>();
    VendorTools& t = *vendorTools_;
    // Seeding from the node gives each drive its own random stream, and the same stream on every
    // run.
    t.random.seed(static_cast<unsigned>(node_) * 104729u + 5u);
    // Slots 0–2 hold logs of 5000, 700 and 1000 bytes, with only slot 1 flagged as having a bad
    // CRC; slots 3–15 keep a default PanicLogSlot.
    t.slots[0] = DefaultSlot(1, 5000, true);
    t.slots[1] = DefaultSlot(2, 700, false);
    t.slots[2] = DefaultSlot(3, 1000, true);

    // Panic log: the directory, one slot's log, or the erase of a slot.
    setVendorAction(ACTION_PANIC_LOG, ANY_FUNCTION, {[this](const Sector& key) {
                        VendorTools& v = *vendorTools_;
                        // Function is the 16-bit word in key bytes 2–3. Function 0 returns the
                        // directory before the slot is checked, so any slot byte works for it. The
                        // function check comes before the slot check, so function 5 with slot 20
                        // reports an invalid function, not an invalid slot.
                        const uint16_t function = static_cast<uint16_t>(key[2] | key[3] << 8);
                        const size_t slot = key[SLOT_BYTE];
                        if (function == 0)
                            return SctResult{0, v.directory()};
                        if (function > 2)
                            return SctResult{STATUS_INVALID_FUNCTION, {}};
                        if (slot >= SLOTS)
                            return SctResult{STATUS_INVALID_SLOT, {}};
                        if (function == 2) {
                            // An erase resets the slot to a default PanicLogSlot, records it, and
                            // answers with the updated directory.
                            v.slots[slot] = PanicLogSlot{};
                            v.erasures.push_back(static_cast<unsigned>(slot));
                            return SctResult{0, v.directory()};
                        }
                        // Function 1 reads one log, and it fails on any slot whose logIsValid flag
                        // is zero.
                        if (v.slots[slot].logIsValid == 0)
                            return SctResult{STATUS_PANIC_READ_ERROR, {}};
                        return SctResult{0, v.slots[slot].log};
                    }});

    // Power-fail lock: the state, or the unlock.
    setVendorAction(ACTION_PFLOCK, 0, {[this](const Sector&) {
                        // Function 0 reports the lock as four 16-bit fields at offsets 0, 2, 4 and
                        // 6 of a zeroed sector.
                        const PFLockSettings& l = vendorTools_->lock;
                        std::vector<uint8_t> reply(SECTOR, 0);
                        Put16(reply, 0, l.lockStatus);
                        Put16(reply, 2, l.firmwareType);
                        Put16(reply, 4, l.unlockOption);
                        Put16(reply, 6, l.tries);
                        return SctResult{0, reply};
                    }});
    setVendorAction(ACTION_PFLOCK, 1, {[this](const Sector&) {
                        PFLockSettings& l = vendorTools_->lock;
                        // Tries grows before any check, so failed unlock attempts count as well.
                        ++l.tries;
                        if (l.lockStatus == 0)
                            return SctResult{STATUS_NOT_LOCKED, {}};
                        // Only unlock options 2 and 3 can unlock, and option 2 also needs a
                        // nonzero unlock level.
                        if (l.unlockOption < 2 || l.unlockOption > 3)
                            return SctResult{STATUS_INVALID_PARAMETER, {}};
                        if (l.unlockOption == 2 && unlockLevel() == 0)
                            return SctResult{STATUS_DIAGNOSTIC_LOCKED, {}};
                        // The lock clears even when security is enabled; that case still reports
                        // STATUS_SECURITY_STILL_SET.
                        l.lockStatus = 0;
                        return SctResult{security_.enabled ? STATUS_SECURITY_STILL_SET : uint16_t(0), {}};
                    }});

    // PSID PIN: any function; the PIN is kept.
    setVendorAction(ACTION_PSID_PIN, ANY_FUNCTION, {[this](const Sector& key) {
                        // Takes the 32 PIN bytes from key bytes 4–35. Every call appends a
                        // setting, so repeated PINs are all kept, in arrival order.
                        PsidPinSetting setting;
                        std::copy(key.begin() + 4, key.begin() + 36, setting.pin.begin());
                        setting.function = static_cast<uint16_t>(key[2] | key[3] << 8);
                        vendorTools_->pins.push_back(setting);
                        return SctResult{0, {}};
                    }});

    // Grown defects: blocks written after function 2 join the grown list;
    // function 3 reads the list back.
    setVendorAction(ACTION_GROWN_DEFECTS, 2,
                    {[this](const Sector&) {
                         // The command resets the count of bytes already taken, so defect entries
                         // are read again from the start of this command's data.
                         vendorTools_->injectedBytesTaken = 0;
                         return SctResult{0, {}};
                     },
                     [this](const Sector&, const std::vector<uint8_t>& data) -> uint16_t {
                         // The data passed here is everything received since the command sector,
                         // so each write sees the earlier writes again. Starting at
                         // injectedBytesTaken skips entries already taken. For example, a first
                         // 512-byte write takes entries 0–504 and sets the count to 512, and a
                         // second write makes the buffer 1024 bytes, so the scan starts at 512.
                         VendorTools& v = *vendorTools_;
                         if (data.empty() || data.size() % SECTOR != 0)
                             return STATUS_INVALID_SECTOR_COUNT;
                         for (size_t at = v.injectedBytesTaken; at + DEFECT_ENTRY_SIZE <= data.size();
                              at += DEFECT_ENTRY_SIZE) {
                             const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
                             const auto last = first + DEFECT_ENTRY_SIZE;
                             // All-zero 8-byte entries are skipped; every other entry is appended
                             // to the grown list, defectLists_[1].
                             if (std::any_of(first, last, [](uint8_t b) { return b != 0; }))
                                 defectLists_[1].insert(defectLists_[1].end(), first, last);
                         }
                         // A rejected length returns before this line, so the count only advances
                         // when the write is accepted.
                         v.injectedBytesTaken = data.size();
                         return 0;
                     }});
    setVendorAction(ACTION_GROWN_DEFECTS, 3, {[this](const Sector&) {
                        // Function 3 returns the grown list padded with zeros to 8192 bytes; a
                        // list longer than that is cut to 8192.
                        std::vector<uint8_t> list = defectLists_[1];
                        list.resize(GROWN_DEFECTS_SIZE, 0);
                        return SctResult{0, list};
                    }});

    // The grown-defect root file: function 8 names it in byte 4.
    setVendorAction(ACTION_ROOT_FILE, 8, {[this](const Sector& key) {
                        // Byte 4 must name the grown-defect file; any other value is an invalid
                        // parameter.
                        if (key[4] != ROOT_FILE_GROWN_DEFECTS)
                            return SctResult{STATUS_INVALID_PARAMETER, {}};
                        return SctResult{0, vendorTools_->rootFile};
                    }});

    // Random data: the nibbles of bytes 2 and 3 count the sectors.
    setVendorAction(ACTION_RANDOM_DATA, ANY_FUNCTION, {[this](const Sector& key) {
                        // Sectors = low nibble of byte 2 + 16 × low nibble of byte 3, from 0 to
                        // 255. For example, bytes 0x23 and 0x41 give 3 + 16 = 19 sectors. Each
                        // data byte takes the low 8 bits of one generator draw.
                        const size_t sectors = (key[2] & 0x0F) + 16u * (key[3] & 0x0F);
                        std::vector<uint8_t> data(sectors * SECTOR);
                        for (uint8_t& b : data)
                            b = static_cast<uint8_t>(vendorTools_->random());
                        return SctResult{0, data};
                    }});
}

void SimulatedDrive::setPanicLogSlot(unsigned slot, PanicLogSlot contents)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A slot number of SLOTS or more is ignored.
    if (slot < SLOTS)
        vendorTools_->slots[slot] = std::move(contents);
}

PanicLogSlot SimulatedDrive::panicLogSlot(unsigned slot) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Out-of-range slots read back as a default PanicLogSlot.
    return slot < SLOTS ? vendorTools_->slots[slot] : PanicLogSlot{};
}

std::vector<unsigned> SimulatedDrive::panicLogErasures() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return vendorTools_->erasures;
}

void SimulatedDrive::setPFLock(const PFLockSettings& settings)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    vendorTools_->lock = settings;
}

PFLockSettings SimulatedDrive::pfLock() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return vendorTools_->lock;
}

std::vector<PsidPinSetting> SimulatedDrive::psidPins() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return vendorTools_->pins;
}

void SimulatedDrive::setGrownDefectRootFile(std::vector<uint8_t> file)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The file is padded with zeros, or cut, to exactly GROWN_DEFECTS_SIZE bytes.
    file.resize(GROWN_DEFECTS_SIZE, 0);
    vendorTools_->rootFile = std::move(file);
}

}  // namespace sim
