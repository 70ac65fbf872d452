#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "programmer_ui/desktop_sound.h"

namespace pravix {
namespace {

TEST(ToneSamples, HoldTheToneForItsLengthAndStartAndEndSilent) {
    struct Case { std::uint32_t hz, ms; std::size_t samples; int crossings; };
    for (const Case& c : {Case{2000, 30, 661, 120}, Case{410, 150, 3307, 123}}) {
        SCOPED_TRACE(c.hz);
        const std::vector<std::int16_t> tone = ToneSamples(c.hz, c.ms, 22050);
        ASSERT_EQ(tone.size(), c.samples);
        EXPECT_EQ(tone.front(), 0);
        EXPECT_LE(std::abs(tone.back()), 1);
        int crossings = 0;
        for (std::size_t i = 1; i < tone.size(); ++i) {
            if ((tone[i - 1] < 0) != (tone[i] < 0)) ++crossings;
        }
        EXPECT_NEAR(crossings, c.crossings, 3);
        const auto [low, high] = std::minmax_element(tone.begin(), tone.end());
        EXPECT_GT(*high, 8000);
        EXPECT_LT(*low, -8000);
    }
}

class SoundPlayerPath : public ::testing::Test {
protected:
    void Install(const char* name, const char* body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::string Path() const { return dir.path().toStdString(); }
    QByteArray Read(const char* name) const {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(SoundPlayerPath, PlaysTheToneAsRawSamplesThroughTheFoundPlayer) {
    Install("aplay", "echo \"$@\" > \"$(dirname \"$0\")/args\"; cat > \"$(dirname \"$0\")/played\"\n");
    DesktopSoundPlayer player(Path());
    EXPECT_EQ(player.PlayerPath(), Path() + "/aplay");
    player.Beep(410, 150);
    const QByteArray played = Read("played");
    ASSERT_EQ(played.size(), 3307 * 2);
    const std::vector<std::int16_t> tone = ToneSamples(410, 150, 22050);
    EXPECT_EQ(played, QByteArray(reinterpret_cast<const char*>(tone.data()), played.size()));
    EXPECT_EQ(Read("args").trimmed(), QByteArray("-q -t raw -f S16_LE -c 1 -r 22050"));
}

TEST_F(SoundPlayerPath, PrefersTheSoundServersPlayerOverTheDevicesOne) {
    Install("aplay", "exit 0\n");
    Install("paplay", "exit 0\n");
    EXPECT_EQ(DesktopSoundPlayer(Path()).PlayerPath(), Path() + "/paplay");
}

TEST_F(SoundPlayerPath, NoPlayerOrAPlayerThatCannotPlayIsSilence) {
    DesktopSoundPlayer none(Path());
    EXPECT_TRUE(none.PlayerPath().empty());
    none.Beep(2000, 30);
    // A player that gives up at once (no sound output) leaves the tone unread; the
    // write must neither fail the program nor wait.
    Install("paplay", "exit 1\n");
    DesktopSoundPlayer failing(Path());
    ASSERT_FALSE(failing.PlayerPath().empty());
    for (int i = 0; i < 3; ++i) failing.Beep(2000, 30);
}

}  // namespace
}  // namespace pravix
