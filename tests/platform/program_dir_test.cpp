#include "platform/program_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(ProgramDirectory, IsTheFolderOfTheRunningProgramWithItsSlash) {
    const std::string folder = ProgramDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(::access((folder + "test_platform").c_str(), X_OK), 0) << folder;
}

TEST(ProgramFiles, TheBuildTreeKeepsEverythingBesideThePrograms) {
    // The tests run where the programs are built, beside the shipped library.
    EXPECT_TRUE(ProgramFiles().Portable());
    EXPECT_EQ(ProgramFiles().UserFolder(), ProgramDirectory());
    EXPECT_EQ(ProgramFiles().ShippedFile(kLibraryFileName), ProgramDirectory() + "Meldra.chip");
}

struct LocationCase {
    const char* name;
    bool writable;
    bool holdsFiles;
    const char* configHome;
    const char* home;
    bool portable;
    const char* userFolder;
};

constexpr LocationCase kLocationCases[] = {
    {"portable folder", true, true, "", "/home/u", true, "/opt/p/bin/"},
    {"portable folder ignores XDG", true, true, "/x/cfg", "/home/u", true, "/opt/p/bin/"},
    {"read-only install folder", false, true, "", "/home/u", false, "/home/u/.config/pravix/"},
    {"writable folder without files", true, false, "", "/home/u/", false, "/home/u/.config/pravix/"},
    {"XDG_CONFIG_HOME set", false, false, "/x/cfg", "/home/u", false, "/x/cfg/pravix/"},
    {"XDG_CONFIG_HOME with slash", false, false, "/x/cfg/", "/home/u", false, "/x/cfg/pravix/"},
    {"XDG_CONFIG_HOME relative", false, false, "cfg", "/home/u", false, "/home/u/.config/pravix/"},
    {"no home at all", false, false, "", "", true, "/opt/p/bin/"},
    {"relative home", false, false, "", "u", true, "/opt/p/bin/"},
};

TEST(FileLocations, PortableOnlyInAWritableProgramFolderThatHoldsTheFiles) {
    for (const LocationCase& c : kLocationCases) {
        SCOPED_TRACE(c.name);
        FileLocationFacts facts;
        facts.programDir = "/opt/p/bin/";
        facts.programDirWritable = c.writable;
        facts.programDirHoldsFiles = c.holdsFiles;
        facts.configHome = c.configHome;
        facts.home = c.home;
        facts.dataDir = "/opt/p/share/pravix/";
        const FileLocations files = FileLocations::Decide(facts);
        EXPECT_EQ(files.Portable(), c.portable);
        EXPECT_EQ(files.UserFolder(), c.userFolder);
        EXPECT_EQ(files.UserFile(kSettingsFileName), std::string(c.userFolder) + "setting.ini");
        // Nothing exists under these names, so a shipped file is named where it ships.
        EXPECT_EQ(files.ShippedFile("ispconfig.ini"),
                  std::string(c.portable ? "/opt/p/bin/" : "/opt/p/share/pravix/") + "ispconfig.ini");
    }
}

// An installation in a temporary folder: bin/, share/pravix/ and a home.
class InstalledFiles : public ::testing::Test {
protected:
    InstalledFiles() {
        for (const char* folder : {"bin", "share", "share/pravix", "home"}) {
            ::mkdir(root_.File(folder).c_str(), 0755);
        }
        facts_.programDir = root_.File("bin") + "/";
        facts_.dataDir = root_.File("share/pravix") + "/";
        facts_.home = root_.File("home");
    }

    FileLocations Files() const { return FileLocations::Decide(facts_); }
    std::string At(const std::string& path) const { return root_.File(path); }

    TempDir root_;
    FileLocationFacts facts_;
};

TEST_F(InstalledFiles, AShippedFileIsTheUsersCopyThenTheInstalledOneThenTheOneBesideTheProgram) {
    const struct {
        const char* name;
        std::vector<const char*> present;
        const char* found;
    } cases[] = {
        {"only beside the program", {"bin/Meldra.chip"}, "bin/Meldra.chip"},
        {"installed", {"bin/Meldra.chip", "share/pravix/Meldra.chip"}, "share/pravix/Meldra.chip"},
        {"the user's copy",
         {"bin/Meldra.chip", "share/pravix/Meldra.chip", "home/.config/pravix/Meldra.chip"},
         "home/.config/pravix/Meldra.chip"},
    };
    ASSERT_TRUE(Files().MakeUserFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : c.present) WriteText(At(file), "library");
        EXPECT_EQ(Files().ShippedFile(kLibraryFileName), At(c.found));
    }
}

TEST_F(InstalledFiles, TheUserFolderIsMadePrivateOnlyWhenAskedFor) {
    const FileLocations files = Files();
    EXPECT_FALSE(files.Portable());
    EXPECT_EQ(files.UserFolder(), At("home/.config/pravix/"));
    EXPECT_NE(::access(At("home/.config").c_str(), F_OK), 0) << "deciding writes nothing";

    ASSERT_TRUE(files.MakeUserFolder());
    struct stat info {};
    ASSERT_EQ(::stat(files.UserFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(files.MakeUserFolder()) << "an existing folder is fine";
}

TEST_F(InstalledFiles, AFileWhereTheUserFolderShouldBeIsNoFolder) {
    ::mkdir(At("home/.config").c_str(), 0700);
    WriteText(At("home/.config/pravix"), "not a folder");
    EXPECT_FALSE(Files().MakeUserFolder());
}

}  // namespace
}  // namespace pravix
