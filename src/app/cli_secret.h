#pragma once
// velkarin-cli secret: the keyring items of the service secrets and blog passwords, set, deleted
// and listed from the command line. A value is read from stdin, never taken as an argument that
// every user of the machine could see.
#include <CLI/CLI.hpp>

#include <string>

namespace velkarin::cli {

struct SecretCommand {
    CLI::App* set = nullptr;
    CLI::App* remove = nullptr;
    CLI::App* list = nullptr;
    std::string name;
    std::string url;
    std::string login;
};

// Adds "secret" with its three subcommands to the program's options.
CLI::App* AddSecretCommand(CLI::App& app, SecretCommand& command);

// Runs the subcommand given: 0 done, 1 no Secret Service (or it refused), 2 wrong arguments or an
// empty value.
int RunSecretCommand(const SecretCommand& command);

}  // namespace velkarin::cli
