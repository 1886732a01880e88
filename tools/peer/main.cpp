// tellwater-peer: a command-line peer and service program on the real network.

#include <QCoreApplication>
#include <cstdio>

#include "tools/peer/PeerCommands.h"
#include "tools/peer/PeerOptions.h"

// Arguments are parsed first, giving either options or an error text for stderr. Help and version
// are answered without a Qt application object; anything else goes to RunCommand, whose result
// becomes the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string error;
    std::optional<tw::peer::Options> options = tw::peer::ParseArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "tellwater-peer: %s\n", error.c_str());
        return tw::peer::kExitBadUse;
    }
    if (options->help) {
        std::fputs(tw::peer::UsageText(options->command).c_str(), stdout);
        return tw::peer::kExitDone;
    }
    if (options->version) {
        std::printf("tellwater-peer %s\n", TW_VERSION);
        return tw::peer::kExitDone;
    }
    // Built only for a real command, and alive until RunCommand has returned.
    QCoreApplication app(argc, argv);
    return tw::peer::RunCommand(*options);
}
