#include "tests/programmer_ui/window_bench.h"

#include <QAbstractButton>
#include <QFile>
#include <QPlainTextEdit>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "library/device_library.h"
#include "programmer_ui/last_file_dialog.h"
#include "platform/ini_profile.h"
#include "sim/simulator.h"

namespace pravix {

DeviceRecord MakeDevice(const char* name, std::uint32_t fid, std::int32_t flash,
                        std::int32_t eeprom, const char* options, const char* signature) {
    DeviceRecord record;
    record.name = name;
    record.fid = fid;
    record.flashSize = flash;
    record.eepromSize = eeprom;
    record.voltage = 5.0f;
    record.options = options;
    record.signature = signature;
    return record;
}

std::vector<DeviceRecord> StandardDevices() {
    return {
        MakeDevice("AT89S52", 0, 8192, 0, "LB1,LB2,LB3", "1E,52,06"),
        MakeDevice("ATmega8", 4, 8192, 512,
                   "LB1,LB2,BLB01,BLB02,BLB11,BLB12,CKSEL0,CKSEL1=1,CKSEL2=1,CKSEL3=1,SUT0=1,SUT1,"
                   "BODEN,BODLEVEL,BOOTRST,BOOTSZ0=1,BOOTSZ1=1,EESAVE,CKOPT,SPIEN=1,WDTON,RSTDISBL",
                   "1E,93,07"),
        MakeDevice("Tiny256", 0, 256, 0, "LB1,LB2,LB3", "1E,52,06"),
        MakeDevice("One", 0, 1, 0, "LB1", "1E,52,06"),
    };
}

WindowBench::WindowBench() = default;

WindowBench::~WindowBench() {
    if (window) {
        WaitForIdle();
        window.reset();
    }
}

void WindowBench::WriteLibrary(const std::vector<DeviceRecord>& devices) {
    DeviceLibrary library;
    for (const DeviceRecord& device : devices) {
        library.Add(std::make_unique<DeviceRecord>(device));
    }
    ASSERT_TRUE(library.Save(PathOf("Meldra.chip"), messageBoxes));
}

void WindowBench::WriteSetting(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(WriteProfileString(PathOf("setting.ini"), section, key, value));
}

void WindowBench::WriteFile(const char* name, const std::string& bytes) {
    QFile file(QString::fromStdString(PathOf(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

ProgrammerDialog& WindowBench::Open(const std::string& port) {
    window = std::make_unique<ProgrammerDialog>(dialogs, files.value_or(FileLocations::Beside(Dir())), opener,
                                                messageBoxes, windowClock != nullptr ? *windowClock : clock);
    window->SetPortSpecOverride(port);
    window->StartUp();
    window->show();
    return *window;
}

void WindowBench::Click(const char* id) {
    auto* button = Find<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowBench::Choose(const char* memoryButton, const char* file) {
    Click(memoryButton);
    window->SetFileDialogRunner([this, file](LastFileDialog& dialog) {
        dialog.AcceptFile(QString::fromStdString(PathOf(file)));
        return dialog.result();
    });
    Click("fileButton");
}

bool WindowBench::WaitForIdle() {
    return RunEventsUntil([this] { return !window->Engine().Busy(); });
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    // A real event loop rather than QTest::qWaitFor, which naps between rounds: each
    // nap would hold up a worker that waits in a notification.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return done();
}

QStringList WindowBench::LogLines() const {
    QString text = window->findChild<QPlainTextEdit*>(QStringLiteral("log"))->toPlainText();
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace pravix
