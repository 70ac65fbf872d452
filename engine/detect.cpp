#include <vector>

#include "engine/log_format.h"
#include "engine/programmer.h"
#include "platform/text_codec.h"

namespace pravix {

void Programmer::DetectStage() {
    const std::int32_t n = currentAlgorithm->signatureLength;
    if (n <= 0) {
        Log("该器件串行下载模式不支持读取特征ID.\r\n");
        return;
    }
    std::vector<std::uint8_t> signature(static_cast<std::size_t>(n));
    currentAlgorithm->ReadSignature(signature.data());
    std::string text;
    for (std::int32_t i = 0; i < n; ++i) {
        text += FormatLog(i + 1 < n ? "%02X," : "%02X", signature[static_cast<std::size_t>(i)]);
    }
    const DeviceRecord* found = DetectDevice(text);
    if (found == nullptr) {
        jobBits = 0;
        return;
    }
    SelectAlgorithm(found->fid);
    // The detected device's sizes come from the library like any other's.
    if (!DeviceFitsImages()) jobBits = 0;
}

const DeviceRecord* Programmer::DetectDevice(std::string_view signatureText) {
    if (library == nullptr) return nullptr;
    Log("读特征ID=" + std::string(signatureText) + "\r\n");
    for (int i = 0; i < library->GetCount(); ++i) {
        const DeviceRecord* record = library->GetAt(i);
        // Byte for byte: the text read is upper case, so a signature stored in lower
        // case never matches.
        if (record->signature != signatureText) continue;
        device = record;
        Log("检测到器件:" + GbkToUtf8(record->name) +
            FormatLog("   FLASH ROM:%d字节   EEPROM:%d字节\r\n", record->flashSize, record->eepromSize));
        return record;
    }
    Log("没检测到器件!\r\n");
    return nullptr;
}

}  // namespace pravix
