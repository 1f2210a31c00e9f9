// Runs a test program under a session bus of its own, for tests that talk to the window over D-Bus.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace CastwardenTest {

// Call first thing in main(): the first time, runs this program again under dbus-run-session
// (package dbus), with the bus configuration `configFile` when given, and does not return unless that
// fails; `optional` lets the program go on without a bus when dbus-run-session is missing, else it
// exits with status 1. Returns in the rerun.
inline void rerunUnderPrivateSessionBus(int argc, char** argv, bool optional = false,
                                        const char* configFile = nullptr) {
    constexpr const char* marker = "CASTWARDEN_TEST_PRIVATE_BUS";
    if (std::getenv(marker))
        return;
    ::setenv(marker, "1", 1);
    static std::string configArgument;
    std::vector<char*> arguments{const_cast<char*>("dbus-run-session")};
    if (configFile) {
        configArgument = std::string("--config-file=") + configFile;
        arguments.push_back(configArgument.data());
    }
    arguments.push_back(const_cast<char*>("--"));
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    ::execvp("dbus-run-session", arguments.data());
    std::perror("dbus-run-session (package dbus) cannot run");
    if (!optional)
        std::exit(1);
}

} // namespace CastwardenTest
