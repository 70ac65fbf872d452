#pragma once

#include "library/device_library.h"

namespace pravix {

// The editor's tidy command, kept free of Qt. Two records are the same device when
// their names and signatures are equal byte for byte; nothing else counts, since a
// merged file may carry the same device with other sizes or another family.
bool HasDuplicates(const DeviceLibrary& library);

// Keeps the first record of every group of duplicates; the survivors keep their order.
void RemoveDuplicates(DeviceLibrary& library);

// Stable sort by fid (unsigned), then by signature as unsigned bytes, so the devices
// of one family stand together and records equal on both keys keep their order.
void SortByFidAndSignature(DeviceLibrary& library);

}  // namespace pravix
