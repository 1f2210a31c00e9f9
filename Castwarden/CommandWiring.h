// What each command of the window does to the coordinator, and when it is enabled.
#pragma once

namespace Castwarden {

class AppState;
class CommandTable;

namespace CommandWiring {

// Hands `table` every command's effect and enabled rule over `state`, and has it work its states out
// again whenever what they follow changes. `table` lives no longer than `state`.
void wire(CommandTable& table, AppState& state);

} // namespace CommandWiring

} // namespace Castwarden
