#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "images/image_files.h"
#include "library/device_record.h"

class QWidget;

namespace pravix {

class Dialogs;
class MemoryFiles;

// The checks Pravix's window makes before it starts a job, and what the user is told
// when one refuses it. A job that starts on a stale file, an image nothing filled or
// a memory the device lacks would program or "verify" something nobody asked for;
// these say so instead. The texts are the window's own and are translated as such.
class JobGuards {
public:
    using Memory = ImageMemory;
    // One line for the window's log, without its line end.
    using LogLine = std::function<void(const QString& line)>;

    // Boxes go to `dialogs` over `parent`, log lines to `log`; `files` are the
    // window's images. All must outlive this.
    JobGuards(MemoryFiles& files, Dialogs& dialogs, QWidget* parent, LogLine log);

    // What FollowDisk did to the images a job would write or verify from.
    enum class DiskFollow { Unchanged, Reloaded, ReloadFailed };
    // Brings those images up to their files on disk (MemoryFiles::FollowDisk). A
    // failed reload refuses the job; MemoryFiles has said why.
    DiskFollow FollowDisk(std::uint32_t bits);

    // Whether `device` has `memory`; logs that it has not.
    bool MemoryPresent(const DeviceRecord& device, Memory memory);

    // A write or verify of `memory` (the 写 and 校验 buttons) needs data in its write
    // image; false, after saying so, when nothing filled it.
    bool HasDataFor(Memory memory, std::uint32_t bits);

    // The same for the automatic cycle, which may write or verify both memories; the
    // text names the switches that decide it.
    bool CycleHasData(std::uint32_t bits);

    // A settings value that could leave `device` out of reach is written only when
    // the user says so. `chipSettings` is what the chip was last read to hold, if
    // that is known for this device. True when the write may go; `lockout` then gets
    // the bits that must be read back before the chip's next reset.
    bool ConfirmSettingsWrite(const DeviceRecord& device, std::optional<std::uint32_t> chipSettings,
                              std::uint32_t value, std::uint32_t& lockout);

private:
    MemoryFiles& files_;
    Dialogs& dialogs_;
    QWidget* parent_;
    LogLine log_;
};

}  // namespace pravix
