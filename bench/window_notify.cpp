// What Pravix's window adds to a job: a full 32 KiB Flash read of the simulated
// ATmega32, once with the real window as the engine's notification target (a blocking
// hand-over to the window's thread per byte, the progress bar and the title marks)
// and once with a target that does nothing. Virtual time, so the figures are the
// machine's work, not the chip's waits. Prints both and what the window adds.
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/programmer.h"
#include "library/device_library.h"
#include "platform/clock.h"
#include "programmer_ui/programmer_dialog.h"
#include "sim/simulator.h"
#include "ui_common/message_box_sink.h"
#include "ui_common/scripted_dialogs.h"

namespace {

using namespace pravix;
using Seconds = std::chrono::duration<double>;

constexpr int kRuns = 5;
constexpr std::int32_t kFlashBytes = 32768;

class QuietTarget final : public NotificationTarget {
public:
    void Notify(int) override {}
};

DeviceRecord Atmega32() {
    DeviceRecord record;
    record.name = "ATmega32";
    record.fid = 5;
    record.flashSize = kFlashBytes;
    record.eepromSize = 1024;
    record.options = "LB1,LB2";
    record.signature = "1E,95,02";
    return record;
}

double TimeBareEngine(const DeviceRecord& device, std::int32_t delayUs) {
    QuietTarget quiet;
    Programmer engine;
    engine.delayUs = delayUs;  // the window's line speed, from its settings
    engine.SetDeviceSpec("sim:ATmega32");
    engine.Initialize(&quiet, 0x378);
    const auto start = std::chrono::steady_clock::now();
    engine.jobBits = JOB_READ_FLASH;
    engine.StartJob(device);
    engine.WaitUntilIdle();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

double TimeWindow(ProgrammerDialog& window) {
    const auto start = std::chrono::steady_clock::now();
    window.findChild<QPushButton*>(QStringLiteral("1016"))->click();
    // A real event loop, as the program runs it: it wakes at each hand-over at once.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.Engine().busy) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VirtualClock clock;
    SetDefaultClock(&clock);
    sim::RegisterSimulator();
    ScriptedDialogs dialogs;
    MessageBoxSink sink(dialogs);
    ScopedMessageSink scopedSink(sink);

    QTemporaryDir dir;
    const std::string programDirectory = dir.path().toStdString() + "/";
    DeviceLibrary library;
    library.Add(std::make_unique<DeviceRecord>(Atmega32()));
    library.Save(programDirectory + "Meldra.chip");

    ProgrammerDialog window(dialogs, programDirectory);
    window.SetPortSpecOverride("sim:ATmega32");
    window.StartUp();
    window.show();

    const DeviceRecord device = Atmega32();
    std::vector<double> bare;
    std::vector<double> windowed;
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(TimeBareEngine(device, window.Engine().delayUs));
        windowed.push_back(TimeWindow(window));
    }
    const double bareMedian = Median(bare);
    const double windowMedian = Median(windowed);
    std::printf("32 KiB Flash read, simulated ATmega32, median of %d runs\n", kRuns);
    std::printf("  target that does nothing: %8.1f ms\n", bareMedian * 1000);
    std::printf("  Pravix window attached:   %8.1f ms\n", windowMedian * 1000);
    std::printf("  the window adds:          %8.1f %%  (%.2f us per notification)\n",
                (windowMedian / bareMedian - 1) * 100,
                (windowMedian - bareMedian) * 1e6 / (kFlashBytes + 2));
    SetDefaultClock(nullptr);
    return 0;
}
