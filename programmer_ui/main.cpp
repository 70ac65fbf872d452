#include <QApplication>

#include <exception>
#include <utility>

#include "platform/clock.h"
#include "platform/language.h"
#include "platform/program_dir.h"
#include "port/arduino/arduino_isp.h"
#include "port/usbasp/usbasp_programmer.h"
#include "port/ftdi/ftdi_cable.h"
#include "port/gpio/gpio_cable.h"
#include "port/spi/spidev_programmer.h"
#include "programmer_ui/desktop_sound.h"
#include "programmer_ui/pictures.h"
#include "programmer_ui/programmer_dialog.h"
#include "settings/settings_file.h"
#include "sim/simulator.h"
#include "ui_common/dialogs.h"
#include "ui_common/look.h"
#include "ui_common/message_box_sink.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The language must be known before the first widget: the saved choice of the
    // settings dialog, unless PRAVIX_LANG says otherwise for this run. The file is
    // read once, checked before anything in it is used (a file that is no text
    // gives the defaults, and so the system's language), and handed to the window,
    // which tells what was wrong with it in that language.
    pravix::SettingsRead settings =
        pravix::ReadSettingsFile(pravix::ProgramFiles().UserFile(pravix::kSettingsFileName));
    pravix::LanguageChoice choice;
    choice.saved = pravix::ParseLanguageChoice(settings.settings.language);
    const pravix::Language language = pravix::ChooseLanguage(choice);
    // Message boxes carry the program's name and version, as the window's title does.
    pravix::SetUpApplication(app, QString::fromUtf8(pravix::ProgrammerDialog::kTitle),
                             pravix::ProgramIcon(), language);
    // "sim:NAME" as the port runs the window on the simulated cable and chip.
    pravix::PortOpener opener;
    pravix::sim::Simulator simulator(opener);
    // "gpio:/dev/gpiochipN": the cable on a GPIO header's lines.
    pravix::RegisterGpioCable(opener);
    // "ftdi:...": the cable on an FTDI adapter's bit-bang port.
    pravix::RegisterFtdiCable(opener);
    // "spi:/dev/spidevB.C": a kernel SPI controller, RST on a GPIO line.
    pravix::RegisterSpidevProgrammer(opener);
    // "arduino:/dev/ttyACM0": a board running the ArduinoISP sketch.
    pravix::RegisterArduinoIsp(opener);
    // "usbasp" or "usbasp:BUS:DEVICE": a USBasp programmer.
    pravix::RegisterUsbasp(opener);
    pravix::QtDialogs dialogs;
    pravix::MessageBoxSink sink(dialogs, nullptr, language);
    try {
        pravix::DesktopSoundPlayer sound;
        pravix::RealClock clock;
        pravix::ProgrammerDialog window(dialogs, pravix::ProgramFiles(), opener, sink, clock);
        window.Engine().SetSoundPlayer(&sound);
        // Shown first, so that a message box of the start-up (no library, no port)
        // stands over the window it belongs to.
        window.show();
        window.StartUp(std::move(settings));
        return window.exec();
    } catch (const std::exception& error) {
        dialogs.ShowMessage(nullptr, QString::fromUtf8(error.what()), pravix::MessageKind::Error);
    } catch (...) {
        dialogs.ShowMessage(nullptr, QStringLiteral("Pravix: unexpected error"),
                            pravix::MessageKind::Error);
    }
    return 1;
}
