#include "cable_tester/cable_driver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "port/recording_port_io.h"
#include "tests/support/message_recorder.h"

namespace pravix {
namespace {

// A line the cable file leaves unwired (pin 0) or puts on a pin the port cannot
// drive: pressing its button must not reach any register, and an unwired MISO reads
// low instead of whatever the status register holds.
TEST(CableDriver, UnwiredLinesTouchNoRegister) {
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("Norvik.ini")).toStdString();
    std::ofstream(file) << "[引脚控制]\nMOSI=0\nSCK=12\nRST=18\nMISO=0\nLE=0\n";
    auto recording = std::make_unique<RecordingPortIo>();
    RecordingPortIo* port = recording.get();
    port->SetReadValue(PortRegister::Status, 0xFF);
    const PortOpener opener;
    testing::MessageRecorder messages;
    CableDriver driver(file, opener, messages);
    driver.UsePort(std::move(recording));
    driver.SelectCable(CABLE_NORVIK, true);

    driver.SetMosiLine(1);
    driver.SetSckLine(1);
    driver.SetRstLine(0);
    EXPECT_EQ(driver.ReadMisoLine(), 0);
    EXPECT_TRUE(port->Accesses().empty()) << port->Trace();
}

TEST(CableDriver, FileMissingGivesTheTestersOwnDefaults) {
    const PortOpener opener;
    testing::MessageRecorder messages;
    CableDriver driver("/nonexistent/Norvik.ini", opener, messages);
    driver.UsePort(std::make_unique<RecordingPortIo>());
    driver.SelectCable(CABLE_NORVIK, true);
    const int map[] = {driver.map.mosi, driver.map.miso, driver.map.sck, driver.map.rst, driver.map.le,
                       driver.map.leEnable, driver.map.leDisable, driver.map.r1, driver.map.r2};
    const int expected[] = {14, 15, 3, 16, 17, 1, 0, 3, 4};
    EXPECT_TRUE(std::equal(std::begin(map), std::end(map), std::begin(expected)));
}

}  // namespace
}  // namespace pravix
