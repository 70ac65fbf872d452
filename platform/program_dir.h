#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pravix {

inline constexpr std::string_view kSettingsFileName = "setting.ini";
inline constexpr std::string_view kLibraryFileName = "Meldra.chip";

// The folder of the running executable with its trailing '/', from /proc/self/exe.
std::string ProgramDirectory();

// What decides where the suite's files live, as found on this machine.
struct FileLocationFacts {
    std::string programDir;            // with its trailing '/'
    bool programDirWritable = false;
    bool programDirHoldsFiles = false;  // a settings file or a device library beside the program
    std::string configHome;             // $XDG_CONFIG_HOME as given, empty when unset
    std::string home;                   // the user's home folder, empty when unknown
    std::string dataDir;                // the installed data folder, with its trailing '/'
};

// Where each file of the programs is. A writable program folder that already holds a
// settings file or a device library is a portable installation (and the build tree):
// every file stays beside the program. Otherwise the files the programs write live in
// the user's settings folder ($XDG_CONFIG_HOME/pravix/, by default ~/.config/pravix/),
// and the files they only read come from there first, then from the installed data
// folder, then from beside the program.
class FileLocations {
public:
    static FileLocations Decide(const FileLocationFacts& facts);
    // Everything in `folder` (with its trailing '/'), as in a portable installation.
    static FileLocations Beside(std::string folder);

    bool Portable() const { return portable_; }
    // The folder of the files the programs write, with its trailing '/'.
    const std::string& UserFolder() const { return userFolder_; }
    // A file the programs write and read back: setting.ini, the recent-file lists,
    // the tester's cable file, the user's own device library.
    std::string UserFile(std::string_view name) const { return userFolder_ + std::string(name); }
    // A file that ships with the programs and that the user may override with a copy
    // of their own: the first of the folders that holds it, else its installed place.
    std::string ShippedFile(std::string_view name) const;
    // Creates the user folder and its missing parents (private to the user) before a
    // first write; true when it is a folder now.
    bool MakeUserFolder() const;

private:
    bool portable_ = true;
    std::string userFolder_;
    std::vector<std::string> readFolders_;  // in the order they are searched
};

// The facts for this process: its executable, its environment and the file system.
FileLocationFacts ProbeFileLocations();

// Decided once, at the first call, for the whole run.
const FileLocations& ProgramFiles();

}  // namespace pravix
