#pragma once

#include <QJsonArray>
#include <QJsonObject>

class AppDriver;

// The driver's operations as one-line JSON commands, for a driver in a process of its own:
// ["start"], ["quit"], ["state"], ["leaveWelcome"], ["finishSetUp"], ["throughOpenHome"],
// ["advance", ms], ["tap", name], ["type", name, text],
// ["paste", name], ["text", name], ["shown", name], ["clipboard", text], ["shoot", name],
// ["waitRoute", name, ms], ["waitToast", part, ms], ["waitShown", name, ms],
// ["seed", operatorUuid, invitationCode] (the fixture phrase), ["register", invitationCode]
// (the fixture phrase registered with the bridge, then stored), ["lockKeyring"], ["stored"].
// Every reply holds "ok" and the state after the command.
namespace DriverCommands {

QJsonObject run(AppDriver& driver, const QJsonArray& command);

} // namespace DriverCommands
