#include "programmer_ui/job_guards.h"

#include <QCoreApplication>

#include <string_view>
#include <utility>
#include <vector>

#include "engine/job.h"
#include "library/device_options.h"
#include "library/lockout_guard.h"
#include "programmer_ui/memory_files.h"
#include "ui_common/dialogs.h"
#include "ui_common/gbk_text.h"
#include "ui_common/look.h"

namespace pravix {

namespace {

// What the window says when it will not write an image that nothing filled: to the
// 写 button, and to the automatic sequence, whose switches decide it.
constexpr char kNothingToWriteFlash[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog",
    "请先打开FLASH ROM文件.\n"
    "还没有要写入FLASH ROM的数据: 请打开文件, 或在 写数据 页中编辑后再按 \"写\".");
constexpr char kNothingToWriteEeprom[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog",
    "请先打开EEPROM文件.\n"
    "还没有要写入EEPROM的数据: 请打开文件, 或在 写数据 页中编辑后再按 \"写\".");
// A verify against an image nothing filled would compare the chip with erased
// memory, and pass on a blank chip: refused as the write is.
constexpr char kNothingToVerifyFlash[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog",
    "请先打开FLASH ROM文件.\n"
    "还没有要校验FLASH ROM的数据: 请打开文件, 或在 写数据 页中编辑并按 \"写\" 后再按 \"校验\".");
constexpr char kNothingToVerifyEeprom[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog",
    "请先打开EEPROM文件.\n"
    "还没有要校验EEPROM的数据: 请打开文件, 或在 写数据 页中编辑并按 \"写\" 后再按 \"校验\".");
constexpr char kCycleWithoutFlashData[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog",
    "请先打开FLASH ROM文件.\n"
    "自动完成要写入或校验FLASH ROM, 但还没有要写入FLASH ROM的数据. 可在 程序设置 → 自动完成 中选择 "
    "\"打开FLASH ROM文件\", 或取消 \"写FLASH ROM\" 和 \"效验FLASH ROM\".");
constexpr char kCycleWithoutEepromData[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog",
    "请先打开EEPROM文件.\n"
    "自动完成要写入或校验EEPROM, 但还没有要写入EEPROM的数据. 可在 程序设置 → 自动完成 中选择 "
    "\"打开EEPROM文件\", 或取消 \"写EEPROM\" 和 \"效验EEPROM\".");
constexpr char kNoFlash[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", "该器件无FLASH ROM!");
constexpr char kNoEeprom[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", "该器件无EEPROM!");

// The window's texts, under the window's name, so that its one set of English serves
// them wherever they are decided.
QString WindowText(const char* text) { return QCoreApplication::translate("pravix::ProgrammerDialog", text); }

// The job bits that take a memory's data from its write image.
struct ImageUse {
    ImageMemory memory;
    std::uint32_t bits;
    const char* cycleWithoutData;
};
constexpr ImageUse kImageUses[] = {
    {ImageMemory::Flash, JOB_WRITE_FLASH | JOB_VERIFY_FLASH, kCycleWithoutFlashData},
    {ImageMemory::Eeprom, JOB_WRITE_EEPROM | JOB_VERIFY_EEPROM, kCycleWithoutEepromData}};

QString LockoutQuestion(const std::vector<LockoutDanger>& dangers) {
    QString text = QCoreApplication::translate("pravix::ProgrammerDialog", "以下设置可能使芯片无法再编程:") +
                   QLatin1Char('\n');
    const bool chinese = ProgramLanguage() == Language::Chinese;
    for (const LockoutDanger& danger : dangers) {
        const std::string_view reason = chinese ? danger.reasonChinese : danger.reason;
        text += QStringLiteral("\n") + GbkToQString(danger.option) + QStringLiteral(": ") +
                QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    }
    return text + QStringLiteral("\n\n") + QCoreApplication::translate("pravix::ProgrammerDialog", "是否仍然写入?");
}

}  // namespace

JobGuards::JobGuards(MemoryFiles& files, Dialogs& dialogs, QWidget* parent, LogLine log)
    : files_(files), dialogs_(dialogs), parent_(parent), log_(std::move(log)) {}

// A job programs what the user sees as the file: one edited on disk since it was
// loaded is loaded again first, or the job would write yesterday's build.
JobGuards::DiskFollow JobGuards::FollowDisk(std::uint32_t bits) {
    DiskFollow result = DiskFollow::Unchanged;
    for (const ImageUse& use : kImageUses) {
        if ((bits & use.bits) == 0) continue;
        const MemoryFiles::DiskChange change = files_.FollowDisk(use.memory);
        if (change == MemoryFiles::DiskChange::ReloadFailed) return DiskFollow::ReloadFailed;
        if (change == MemoryFiles::DiskChange::Reloaded) result = DiskFollow::Reloaded;
    }
    return result;
}

bool JobGuards::MemoryPresent(const DeviceRecord& device, Memory memory) {
    const bool flash = memory == Memory::Flash;
    if ((flash ? device.flashSize : device.eepromSize) != 0) return true;
    log_(WindowText(flash ? kNoFlash : kNoEeprom));
    return false;
}

bool JobGuards::HasDataFor(Memory memory, std::uint32_t bits) {
    if (files_.Filled(memory)) return true;
    const bool flash = memory == Memory::Flash;
    const char* text = nullptr;
    if ((bits & (JOB_WRITE_FLASH | JOB_WRITE_EEPROM)) != 0) {
        text = flash ? kNothingToWriteFlash : kNothingToWriteEeprom;
    } else if ((bits & (JOB_VERIFY_FLASH | JOB_VERIFY_EEPROM)) != 0) {
        text = flash ? kNothingToVerifyFlash : kNothingToVerifyEeprom;
    }
    if (text == nullptr) return true;
    dialogs_.ShowMessage(parent_, WindowText(text), MessageKind::Warning);
    return false;
}

// The cycle writes and verifies what the images hold; one that nothing filled would
// put 0xFF over the chip, or "verify" it against erased memory.
bool JobGuards::CycleHasData(std::uint32_t bits) {
    for (const ImageUse& use : kImageUses) {
        if ((bits & use.bits) == 0 || files_.Filled(use.memory)) continue;
        dialogs_.ShowMessage(parent_, WindowText(use.cycleWithoutData), MessageKind::Warning);
        return false;
    }
    return true;
}

// The user is told what each dangerous change does before being asked, and No is
// the answer a slip of Enter gives.
bool JobGuards::ConfirmSettingsWrite(const DeviceRecord& device, std::optional<std::uint32_t> chipSettings,
                                     std::uint32_t value, std::uint32_t& lockout) {
    const std::vector<DeviceOption> options = SplitDeviceOptions(device.options);
    const std::vector<LockoutDanger> dangers = FindLockoutDangers({device.name, device.fid, options}, chipSettings, value);
    if (dangers.empty()) return true;
    if (!dialogs_.AskYesNoDefaultNo(parent_, LockoutQuestion(dangers))) return false;
    lockout = LockoutBits(options, dangers);
    return true;
}

}  // namespace pravix
