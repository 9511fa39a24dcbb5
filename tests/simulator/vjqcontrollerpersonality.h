#pragma once
// A VJQ controller: the "VJQ V2.nn" banner, the login commands ("MV=", "L?", "LX", "LB"), the
// command-interpreter file commands on a small virtual file system, and optionally a QZV
// terminal behind it that receives every command prefixed with "!49".
//
// File commands: "FO" open, "FC" close, "FXR"/"FXW"/"FXS" hexadecimal blocks and position,
// "%R" binary read, "%W"/"%L" binary write and "%P" position (answered "!" and 0x11, no echo),
// "FT" size and time (and setting the time), "FE" exists, "FD" delete, "FS" free space of the
// current volume, "FVG"/"FVC" get and change the volume, "FP" drives, "FVM"/"FVR" make and remove
// a directory, "FVF"/"FVN" list a directory, "L_FLASH" the flash flag and "LE" running the flash
// check "A:\CHKFFS.EXE" (slowly). Where the controller's answer is not fixed, it takes the least
// convenient form: empty answers to writes, an error at the end of a listing, a directory that
// must be empty before it goes.
//
// Project control: "S" stops the programs, "Y!" unloads the project, "LS=n" sets the IO scan mode,
// "MF=n" the error flag, "LV" names the COM ports ("=" and digits), "L_BOOT" reboots without an
// answer, "LP"/"LZ" load a run file or module (an error when it is missing or not a whole run file;
// "LP" takes the project's name from the run file), "R" starts the loaded programs (an error when
// none is loaded), "L_BOOT" restarts (loading the run file its STARTUP.BAT names), "LU" applies an update file to the loaded run file ("=1"; an error, nothing
// changed, when it is missing or does not apply) and "DP" reports a module's state (see
// vjqcontrollerproject.cpp). Empty answers reach the program as one blank.

#include "tests/simulator/simpersonality.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qzvsim {

class SimFileSystem;

struct VjqControllerState
{
    std::string banner = "VJQ V2.25 YKV";
    std::string platform = "YKV1";
    // "L?" flags without bit 4, which says whether the password is given (or none is set).
    unsigned flags = 0x0908;
    std::string project = "PROJ";
    std::string runFile = "RUN.RUN";
    std::string password; // empty: none set
    bool passwordGiven = false;
    int passwordAttempts = 0;
    unsigned buildDate = 20261217;
    // Bytes per "FXR" answer.
    int hexBlock = 64;
    // The file opened with "FO" and the position within it.
    std::string openFile;
    std::size_t position = 0;
    // The first "FXW" after "FO" starts the file anew.
    bool freshOpen = false;
    // The current volume ("FVG", "FVC"); "FS" reports its drive's room.
    std::string volume = "A:\\";
    // The next this many "FC" are answered with an error.
    int failClose = 0;
    // The next this many "FT" with a name alone answer "=" and the size without the time (a legal
    // short form).
    int fileSizeAlone = 0;
    // Operand memory ("D" reads, "M" writes; see vjqcontrollerdebug.cpp) and the breakpoint table
    // ("BRL", "BRS", "BRD", "BRC").
    std::vector<std::uint16_t> flagWords = std::vector<std::uint16_t>(10000);
    std::vector<std::uint16_t> registers = std::vector<std::uint16_t>(256);
    std::vector<std::uint16_t> timerPresets = std::vector<std::uint16_t>(256);
    std::vector<std::uint16_t> counterPresets = std::vector<std::uint16_t>(256);
    int operandWrites = 0; // "M" commands carried out
    struct Breakpoint
    {
        int program = 0;
        int step = 0;
        unsigned flags = 0;
    };
    std::vector<Breakpoint> breakpoints;
    // "MW", "R", "TV", "ZV"; null for another name.
    std::vector<std::uint16_t> *operandGroup(const std::string &name);
    // Values a "D" read answers at most (a controller may answer fewer than a reader can take).
    int operandValuesPerRead = 6;
    // The flash check's run time and answer.
    int flashCheckMs = 800;
    std::string flashCheckAnswer = "=0";
    // The listing under way ("FVF", "FVN").
    std::vector<std::string> listing;
    std::size_t listed = 0;
    // Project control ("S", "Y!", "LS=", "MF=", "LV", "L_BOOT", "LP", "LZ", "R", "LU", "DP").
    bool programsRunning = true;
    int ioScanMode = 0;
    int errorFlag = 1;
    std::string comPorts = "12";       // "LV" answers "=" and these digits
    std::string loadedRunFile;         // the run file last loaded with "LP" or "LZ"
    int boots = 0;
    std::vector<std::string> updates;  // update files applied by "LU"
};

class VjqControllerPersonality : public SimPersonality
{
public:
    explicit VjqControllerPersonality(std::shared_ptr<SimFileSystem> files);

    std::string banner() const override;
    bool isController() const override { return true; }

    // Run under the personality's lock.
    template<typename F>
    void withState(F &&f)
    {
        std::lock_guard lock(m_mutex);
        f(m_state);
    }
    VjqControllerState state() const;
    void setTerminal(std::shared_ptr<SimPersonality> terminal);
    SimFileSystem &files() { return *m_files; }

    // The frame a "%R" answers with for a block of data at a 256-byte block address.
    static std::string binaryFrame(unsigned address, const std::string &data);
    // The 8-bit sum of the ASCII codes of a text.
    static unsigned char checksum(const std::string &text);
    // The project name of a whole run file (empty without a name record); none for anything else.
    static std::optional<std::string> runFileProjectName(const std::string &image);
    // The run file image with an update file applied; none when the update does not apply.
    static std::optional<std::string> applyUpdate(std::string image, const std::string &update);

private:
    SimReply loginQuery();
    void addDebugCommands();
    SimReply readOperands(const std::string &argument);
    SimReply writeOperands(const std::string &argument);
    SimReply breakpointCommands(const std::string &commands);
    SimReply readHex();
    SimReply readBinary();
    SimReply writeHex(const std::string &payload);
    SimReply writeBinary(const std::string &frame);
    // Writes bytes at the open file's position (the first write after "FO" starts it anew).
    bool writeAt(const std::string &bytes);
    SimReply fileTime(const std::string &argument);
    SimReply listNext();
    SimReply runProgram(const std::string &commandLine);
    SimReply loadProject(const std::string &runFile, bool module);
    SimReply updateProject(const std::string &updateFile);
    SimReply reboot();

    VjqControllerState m_state;
    std::shared_ptr<SimFileSystem> m_files;
    std::shared_ptr<SimPersonality> m_terminal;
};

} // namespace qzvsim
