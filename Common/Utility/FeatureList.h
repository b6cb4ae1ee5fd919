#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarvomeld {

// The key of an optional feature. A key with either half 0 stands for no
// feature and always counts as enabled.
struct FeatureKey {
    uint32_t first = 0;
    uint32_t second = 0;

    bool operator==(const FeatureKey&) const = default;
};

// The registry of optional features: each has a key, a name and an on/off
// flag. Switches (set) are queued and take effect the next time the registry
// is consulted (add or isEnabled), also when they were requested before the
// feature was registered. Copies share one registry. No locks: use it from one
// thread at a time; even isEnabled changes it.
class FeatureList {
public:
    struct Feature {
        FeatureKey key;
        std::string name;
        bool enabled = false;
    };
    // A requested switch that no registered feature has taken yet.
    struct Override {
        FeatureKey key;
        bool enabled = false;
    };

    // The process-wide registry, made on first use.
    static FeatureList& instance();

    // An empty registry of its own.
    FeatureList();

    // Registers a feature (no check for a key already present), then applies
    // the pending switches.
    void add(const FeatureKey& key, const std::string& name, bool enabled);
    // Erases the first feature with the key; false when there is none. Pending
    // switches stay as they are.
    bool remove(const FeatureKey& key);
    // Queues a switch of the feature with the key.
    void set(const FeatureKey& key, bool enabled);
    // True at once for a key with a 0 half; otherwise applies the pending
    // switches and returns the flag of the first feature with the key (false
    // when there is none).
    bool isEnabled(const FeatureKey& key);

    struct Impl;

private:
    Feature* findFeature(const FeatureKey& key);
    bool applyOverride(const Override& request);
    void applyOverrides();

    std::shared_ptr<Impl> impl_;
};

} // namespace Tarvomeld
