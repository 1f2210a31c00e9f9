// The making of the application object, where Qt meets the window system: a failure there ends in one
// line and status 1, not in Qt's abort.
#pragma once

namespace Castwarden::Automation::ApplicationStart {

// Call right before the application object is made. Until settled(), Qt's messages are held back; a
// fatal one (no platform could be started) prints one line, "castwarden-app: <what> could not start: "
// and the first reason Qt gave, and ends the process with status 1.
void watch(const char* what);
// Call once the application object stands: the messages held back are passed on as they came.
void settled();

} // namespace Castwarden::Automation::ApplicationStart
