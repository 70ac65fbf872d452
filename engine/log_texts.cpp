#include "engine/log_texts.h"

namespace pravix {

namespace {

using T = LogText;

// A stage title ends in "..." and waits on its line for Done, Error, Failed or Ok.
constexpr CatalogEntry<LogText> kTexts[] = {
    {T::Cancelled, "操作已取消\r\n", "Cancelled\r\n"},
    {T::DeviceSizesOutOfRange, "器件%s的容量超出范围(FLASH ROM:%d字节 EEPROM:%d字节, 最大%d字节), 不能编程!\r\n",
     "The sizes of device %s are out of range (FLASH ROM: %d bytes, EEPROM: %d bytes, at most %d bytes); "
     "it cannot be programmed!\r\n"},
    {T::EraseTitle, "擦除器件...", "Erasing the device..."},
    {T::Done, "完成\r\n", "done\r\n"},
    {T::Error, "出错\r\n", "error\r\n"},
    {T::Failed, "失败\r\n", "failed\r\n"},
    {T::Ok, "OK\r\n", "OK\r\n"},
    {T::DataBeyondDevice, "警告: 文件数据超出器件容量(最高地址0x%0*X, 器件容量%d字节), 超出部分未写入.\r\n",
     "Warning: the file's data runs past the device (highest address 0x%0*X, device size %d bytes); "
     "the part beyond it was not written.\r\n"},
    {T::WriteFlashTitle, "写FLASH ROM(%d字节)...", "Writing FLASH ROM (%d bytes)..."},
    {T::ReadFlashTitle, "读FLASH ROM(%d字节)...", "Reading FLASH ROM (%d bytes)..."},
    {T::AllBytesEqual, "发现所读数据都等于0x%02X!\r\n", "Every byte read is 0x%02X!\r\n"},
    {T::VerifyMismatch, "%6d-地址:%0*X,写:%02X,读%02X\r\n", "%6d-address:%0*X,written:%02X,read:%02X\r\n"},
    {T::VerifyFlashTitle, "校验FLASH ROM数据...", "Verifying FLASH ROM data..."},
    {T::FlashMismatches, "发现FLASH ROM中%d个字节不对!\r\n", "%d byte(s) of the FLASH ROM differ!\r\n"},
    {T::VerifyEepromTitle, "校验EEPROM数据...", "Verifying EEPROM data..."},
    {T::EepromMismatches, "发现EEPROM中%d个字节不对!\r\n", "%d byte(s) of the EEPROM differ!\r\n"},
    {T::WriteEepromTitle, "写EEPROM(%d字节)...", "Writing EEPROM (%d bytes)..."},
    {T::ReadEepromTitle, "读EEPROM(%d字节)...", "Reading EEPROM (%d bytes)..."},
    {T::WriteSettingsTitle, "写器件设置...", "Writing device settings..."},
    {T::ReadSettingsTitle, "读器件设置...", "Reading device settings..."},
    {T::SettingsUnreadable, "该器件系列不能读出器件设置.\r\n", "This device family cannot read its device settings.\r\n"},
    {T::PortRefused, "并口访问失败(%llu次读写被拒绝)!\r\n", "Parallel port access failed (%llu accesses refused)!\r\n"},
    {T::NoSignature, "该器件串行下载模式不支持读取特征ID.\r\n",
     "This device cannot read its signature in serial programming mode.\r\n"},
    {T::DeviceSwitched, "检测到的器件%s不是所选器件%s, 为%s设定的器件设置不能写入!\r\n",
     "The detected device %s is not the selected device %s; the device settings made for %s cannot be written!\r\n"},
    {T::NobodyAnswers, "没有器件应答(特征ID为%s), 请检查下载线和器件!\r\n",
     "No device answers (signature %s); check the cable and the device!\r\n"},
    {T::WrongChip, "器件特征ID为%s%s, 不是所选器件%s!\r\n",
     "The device's signature is %s%s, not that of the selected device %s!\r\n"},
    {T::SignatureRead, "读特征ID=%s\r\n", "Signature read=%s\r\n"},
    {T::DeviceDetected, "检测到器件:%s   FLASH ROM:%d字节   EEPROM:%d字节\r\n",
     "Detected device: %s   FLASH ROM: %d bytes   EEPROM: %d bytes\r\n"},
    {T::NoDeviceDetected, "没检测到器件!\r\n", "No device detected!\r\n"},
    {T::WriteFlashDefinedTitle, "写FLASH ROM(文件定义的%d字节, 其余字节不变)...",
     "Writing FLASH ROM (the %d bytes the file defines, the rest unchanged)..."},
    {T::ReadLocked, "器件的加密位禁止读出, 读到的不会是器件的内容; 擦除器件可清除加密位.\r\n",
     "The device's lock bits forbid reading: what was read is not the device's contents; a chip erase clears "
     "the lock bits.\r\n"},
    {T::ReadAllZero, "所读数据全为0x00: 没有器件应答, 或MISO被拉低!\r\n",
     "Every byte read is 0x00: no device answers, or MISO is held low!\r\n"},
    {T::ChipGoneDuringRead, "地址%0*X先读为%02X, 再读为%02X: 器件在读出时断开!\r\n",
     "Address %0*X read %02X, then %02X: the device went away during the read!\r\n"},
    {T::BlankReadsAsAbsent, "警告: 该器件不能读取特征ID, 空白器件与没有器件读出的数据相同.\r\n",
     "Warning: this device cannot read its signature, and a blank device reads the same as no device.\r\n"},
    {T::LookAlikeWithoutEeprom, "警告: %s与%s无法区分; 若器件是%s, 写EEPROM将改写它的FLASH ROM!\r\n",
     "Warning: %s and %s cannot be told apart; if the device is a %s, writing the EEPROM will overwrite its "
     "FLASH ROM!\r\n"},
    {T::SettingsReadBeforeReset, "器件设置已在复位前读回, 与写入的一致; 此后器件将不再应答编程!\r\n",
     "The device settings were read back before the reset and match what was written; from now on the device "
     "will not answer programming!\r\n"},
    {T::UnknownSignature, "器件特征ID为%s, 器件库中没有这个器件, 请检查下载线和器件!\r\n",
     "The device's signature is %s, which no device of the library has; check the cable and the device!\r\n"},
    {T::TryingFamily, "改用%s系列检测...\r\n", "Trying the %s family...\r\n"},
    {T::FamilySeparator, "和", " and "},
    {T::NoDeviceInFamilies, "在%s系列中都没检测到器件!\r\n", "No device detected in the %s families!\r\n"},
    {T::ResetLevelUnheld, "该编程器不能使RST保持在%s器件所需的电平, 不能编程该器件!\r\n",
     "This programmer cannot hold RST at the level %s parts need; it cannot program this device!\r\n"},
    {T::FrameLengthUntaken, "该编程器不能发送%d字节的命令, 不能编程该器件!\r\n",
     "This programmer cannot send commands of %d bytes; it cannot program this device!\r\n"},
    {T::SettingsReadBackDiffers, "器件设置回读不符: %s\r\n", "The settings read back differ: %s\r\n"},
    {T::SettingsBit, "第%d位 %s", "bit %d %s"},
    {T::SettingsUnreadBeforeReset, "器件设置未能在复位前读回, 写入的设置未经证实!\r\n",
     "The device settings could not be read back before the reset: the settings written are unproven!\r\n"},
    {T::CableRefused, "下载线访问失败(%llu次读写被拒绝), 请检查下载线是否已断开!\r\n",
     "Cable access failed (%llu accesses refused); check that the cable is still plugged in!\r\n"},
    {T::ProgrammerRefused, "编程器通信失败(%llu次请求未完成), 请检查编程器是否已断开!\r\n",
     "The programmer stopped answering (%llu requests failed); check that it is still plugged in!\r\n"},
    {T::ClockSetByJumper, "USBasp固件不支持设置时钟, 时钟由跳线决定; 1MHz的芯片需要插上慢速跳线\r\n",
     "This USBasp's firmware cannot set its clock: the slow-clock jumper sets it; a chip at 1 MHz needs the "
     "jumper fitted\r\n"},
};
static_assert(CatalogInIdOrder(kTexts));

}  // namespace

std::span<const CatalogEntry<LogText>> LogTexts() { return kTexts; }

}  // namespace pravix
