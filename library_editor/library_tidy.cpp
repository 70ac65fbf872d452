#include "library_editor/library_tidy.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

namespace pravix {

namespace {

using DeviceKey = std::pair<std::string, std::string>;

DeviceKey KeyOf(const DeviceRecord& record) { return {record.name, record.signature}; }

}  // namespace

bool HasDuplicates(const DeviceLibrary& library) {
    std::set<DeviceKey> seen;
    for (int i = 0; i < library.GetCount(); ++i) {
        if (!seen.insert(KeyOf(*library.GetAt(i))).second) {
            return true;
        }
    }
    return false;
}

void RemoveDuplicates(DeviceLibrary& library) {
    std::set<DeviceKey> seen;
    for (int i = 0; i < library.GetCount();) {
        if (seen.insert(KeyOf(*library.GetAt(i))).second) {
            ++i;
        } else {
            library.RemoveAt(i);
        }
    }
}

void SortByFidAndSignature(DeviceLibrary& library) {
    const int count = library.GetCount();
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // std::string compares its bytes as unsigned char, which is the order wanted.
    std::stable_sort(order.begin(), order.end(), [&library](int a, int b) {
        const DeviceRecord& left = *library.GetAt(a);
        const DeviceRecord& right = *library.GetAt(b);
        if (left.fid != right.fid) return left.fid < right.fid;
        return left.signature < right.signature;
    });

    std::vector<std::unique_ptr<DeviceRecord>> taken(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        taken[static_cast<std::size_t>(i)] = library.SetAt(i, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        library.SetAt(i, std::move(taken[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]));
    }
}

}  // namespace pravix
