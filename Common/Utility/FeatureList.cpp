#include "Common/Utility/FeatureList.h"

#include <algorithm>
#include <vector>

namespace Tarvomeld {

struct FeatureList::Impl {
    std::vector<Feature> features; // in order of registration
    std::vector<Override> pending; // in order of request
};

FeatureList& FeatureList::instance()
{
    static FeatureList list;
    return list;
}

FeatureList::FeatureList() : impl_(std::make_shared<Impl>()) {}

void FeatureList::add(const FeatureKey& key, const std::string& name, bool enabled)
{
    impl_->features.push_back(Feature{key, name, enabled});
    applyOverrides();
}

bool FeatureList::remove(const FeatureKey& key)
{
    auto& features = impl_->features;
    auto it = std::find_if(features.begin(), features.end(), [&](const Feature& f) { return f.key == key; });
    if (it == features.end())
        return false;
    features.erase(it);
    return true;
}

void FeatureList::set(const FeatureKey& key, bool enabled)
{
    impl_->pending.push_back(Override{key, enabled});
}

bool FeatureList::isEnabled(const FeatureKey& key)
{
    if (key.first == 0 || key.second == 0)
        return true;
    applyOverrides();
    const Feature* feature = findFeature(key);
    return feature && feature->enabled;
}

FeatureList::Feature* FeatureList::findFeature(const FeatureKey& key)
{
    auto& features = impl_->features;
    auto it = std::find_if(features.begin(), features.end(), [&](const Feature& f) { return f.key == key; });
    return it == features.end() ? nullptr : &*it;
}

// Gives a pending switch to the first feature with its key; true when one took
// it (the switch is then dropped from the pending list).
bool FeatureList::applyOverride(const Override& request)
{
    Feature* feature = findFeature(request.key);
    if (!feature)
        return false;
    feature->enabled = request.enabled;
    return true;
}

// Walks the pending switches in order of request, so the last switch of a key
// wins; those that no feature takes stay pending, in their order.
void FeatureList::applyOverrides()
{
    std::vector<Override> kept;
    for (const Override& request : impl_->pending)
        if (!applyOverride(request))
            kept.push_back(request);
    impl_->pending.swap(kept);
}

} // namespace Tarvomeld
