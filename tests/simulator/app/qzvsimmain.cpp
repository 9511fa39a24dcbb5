// qzv-sim: runs the terminal simulator on its own, so that the program can be tried by hand.

#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/tftpserver.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The handler below shares this flag with the wait loop in main. A volatile sig_atomic_t is a type
// that a signal handler may write portably, and the handler does nothing more because printing or
// taking locks there could deadlock.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

const char kHelp[] =
    "Usage: qzv-sim [options]\n"
    "Simulates a QZV terminal or a VJQ controller for the access library Corvane.\n"
    "It prints the pseudo-terminal to use as the port name (\"/dev/pts/N 57600\") and the\n"
    "loopback address to use as \"TCPIP 127.x.y.z\", then runs until interrupted.\n"
    "\n"
    "  --controller          answer as a VJQ controller (default: a QZV terminal)\n"
    "  --terminal-behind     with --controller: a QZV terminal behind it gets \"!49\" commands\n"
    "  --config FILE.qzv     the terminal keeps the modules and settings of this configuration\n"
    "                        (default: a terminal without modules)\n"
    "  --banner TEXT         the banner sent in answer to the probe\n"
    "  --password TEXT       controller: the password \"LX\" must give\n"
    "  --baud N              the line speed the far end listens at (default: any)\n"
    "  --file NAME=PATH      controller: put a file into its file system (FXR, %R, TFTP)\n"
    "  --delay MS            every answer goes out this much later\n"
    "  --fault KIND          silent, bel, cut or garbled for every answer\n"
    "  --write-values        with --config: writes answer \"=value\" (default: the prompt alone)\n"
    "  --pace                the line carries its bytes at the --baud speed (default 115200)\n"
    "  --help                this text\n";

bool readFile(const std::string &path, std::string &content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file sets the failbit of s here, but content still becomes an empty string and the
    // file counts as read. Only a failed open returns false, and content is then left as it was.
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace qzvsim;
    bool controller = false;
    bool terminalBehind = false;
    std::string banner;
    std::string password;
    std::string config;
    int baud = 0;
    int delay = 0;
    bool writeValues = false;
    bool pace = false;
    TerminalSimulator::Fault fault = TerminalSimulator::Fault::None;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop doesn't see it
        // again as an option. It is taken whatever it looks like: "--banner --pace" makes "--pace"
        // the banner. When nothing follows, the program ends with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qzv-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--write-values") {
            writeValues = true;
        } else if (arg == "--pace") {
            pace = true;
        } else if (arg == "--controller") {
            controller = true;
        } else if (arg == "--terminal-behind") {
            terminalBehind = true;
        } else if (arg == "--config") {
            config = value();
        } else if (arg == "--banner") {
            banner = value();
        } else if (arg == "--password") {
            password = value();
        } else if (arg == "--baud") {
            baud = std::atoi(value().c_str());
        } else if (arg == "--delay") {
            delay = std::atoi(value().c_str());
        } else if (arg == "--file") {
            const std::string v = value();
            // The first "=" splits the text, so the path may hold more of them: "A=/tmp/x=1" puts
            // /tmp/x=1 in under the name A. The file is read at once, which means a bad path ends
            // the program before the simulator starts.
            const auto eq = v.find('=');
            std::string content;
            if (eq == std::string::npos || !readFile(v.substr(eq + 1), content)) {
                std::fprintf(stderr, "qzv-sim: cannot read %s\n", v.c_str());
                return 2;
            }
            files.emplace_back(v.substr(0, eq), content);
        } else if (arg == "--fault") {
            const std::string v = value();
            if (v == "silent")
                fault = TerminalSimulator::Fault::Silent;
            else if (v == "bel")
                fault = TerminalSimulator::Fault::BelError;
            else if (v == "cut")
                fault = TerminalSimulator::Fault::Cut;
            else if (v == "garbled")
                fault = TerminalSimulator::Fault::Garbled;
            else {
                std::fprintf(stderr, "qzv-sim: unknown fault %s\n", v.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "qzv-sim: unknown option %s\n%s", arg.c_str(), kHelp);
            return 2;
        }
    }

    // A terminal that answers the whole command set: with the modules of a configuration, or
    // without modules, so that going online works either way.
    auto makeTerminal = [&config, writeValues]() -> std::shared_ptr<QzvTerminalPersonality> {
        // Runs only when a terminal is needed. With --controller and no --terminal-behind it isn't
        // called, and --config is then not even opened.
        auto model = std::make_shared<QzvModelTerminal>();
        std::string error;
        if (!config.empty() && !model->loadConfiguration(config, &error)) {
            std::fprintf(stderr, "qzv-sim: %s\n", error.c_str());
            std::exit(2);
        }
        // This has to follow the load, because loadConfiguration replaces the whole terminal state
        // and would drop a flag set before it.
        model->withTerminal([writeValues](QzvSimTerminal &t) { t.writeRepliesValue = writeValues; });
        return model;
    };
    // The controller and the simulator get this same object, so a file given with --file is there
    // for both.
    auto fileSystem = std::make_shared<SimFileSystem>();
    for (const auto &[name, content] : files)
        fileSystem->put(name, content);
    std::shared_ptr<SimPersonality> personality;
    if (controller) {
        auto vjq = std::make_shared<VjqControllerPersonality>(fileSystem);
        // The banner is changed only if one was given, which keeps the controller's own default.
        // The password is set in any case, also to an empty text.
        vjq->withState([&](VjqControllerState &s) {
            if (!banner.empty())
                s.banner = banner;
            s.password = password;
        });
        if (terminalBehind)
            vjq->setTerminal(makeTerminal());
        personality = vjq;
    } else {
        auto qzv = makeTerminal();
        if (!banner.empty())
            qzv->setBanner(banner);
        personality = qzv;
    }
    personality->setLineBaud(baud);

    // Installed before start, so that an interrupt during start only sets the flag. The wait loop
    // then ends at once and stop still runs.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    TerminalSimulator simulator(personality, fileSystem);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "qzv-sim: %s\n", error.c_str());
        return 1;
    }
    simulator.setReplyDelay(delay);
    // With "--pace --baud 9600" the line runs at 9600. Without --baud, or with one that atoi turns
    // into 0 or less, it runs at 115200.
    if (pace)
        simulator.setLinePace(baud > 0 ? baud : 115200);
    if (fault != TerminalSimulator::Fault::None)
        simulator.setFault(fault);
    std::printf("serial: %s\nip: %s\n", simulator.ptyPath().c_str(), simulator.ipConnection().c_str());
    // Needed when stdout is a pipe: the text would otherwise sit in the buffer while the loop
    // below runs, and a script waiting for the port names would not get them.
    std::fflush(stdout);
    // The flag is looked at about every 100 ms, which bounds the delay between a signal and stop.
    while (!g_stop)
        ::usleep(100 * 1000);
    simulator.stop();
    return 0;
}
