#pragma once

#include <cstdint>
#include <string>

namespace pravix {

// One device of the library. name, options and signature are GBK byte strings exactly
// as the library file holds them; convert them only to show or edit them.
struct DeviceRecord {
    std::string name;
    std::uint32_t fid = 0;         // family id: the algorithm whose familyId equals it
    std::int32_t flashSize = 0;    // bytes; 0 = no Flash
    std::int32_t eepromSize = 0;   // bytes; 0 = no EEPROM
    float voltage = 0.0f;          // programming voltage, shown only
    std::string options;           // "entry,entry=1,\r\nentry=0": entry i is settings bit i
    std::string signature;         // "1E,93,07": upper-case hex bytes separated by ','
};

}  // namespace pravix
