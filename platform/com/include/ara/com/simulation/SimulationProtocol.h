#pragma once

// The commands of the simulation channel, through which a tool outside the process plays the
// vehicle services: one JSON object per line in, one JSON object per line back.
//
// Request:  {"v": 1, "cmd": "<command>", "id": <any, optional>, <the command's own keys>}
//           "v" may be left out (version 1); "id" comes back unchanged in the reply.
// Reply:    {"v": 1, "id": <as sent>, "ok": true, "result": {...}}   (result only where a
//           command has one) or {"v": 1, "id": <as sent>, "ok": false, "error": "<one line>"}.
//
// Commands of version 1 (service and field names as the service interfaces write them):
//   offer     {"service": "<Svc>"} or {"all": true}   offers instance "1" of the service(s)
//   withdraw  {"service": "<Svc>"} or {"all": true}   withdraws it again
//   push      {"service", "field", "records": [...]}   publishes the field's complete new value
//   getReply  {"service", "field", "mode": "answer", "records": [...]}  Get answers this value
//             {"service", "field", "mode": "error", "text": "<reason>"}  Get fails
//             {"service", "field", "mode": "silent"}                     Get is never answered
//   status    {}   result {"services": [{"name", "offered", "fields": [{"name",
//                  "subscriptions": ["subscribed" | "pending" | "not subscribed", ...]}]}]}
//
// Commands of the offered TriggerNotification service (the engine's own service; see
// TriggerNotificationCommands.cpp for the JSON form of its arguments and answers):
//   triggerCall   {"method": "<method>", "as": "<application>", "args": {"<argument>": …}}
//                 calls the method as the application (the identity the platform passes with
//                 the call); the arguments are named as in the method table, "extParams" may be
//                 left out. The reply comes once the method answered: result {"answer": …,
//                 "extParams": {…}}.
//   triggerListen {"events": ["NotificationsMulticast", "NotificationsUnicast3", …]}
//                 result {"events": [...]}; then every sample of those events follows on the
//                 same connection as one line {"v": 1, "event": "<event>", "sample": {…}}, for
//                 as long as the connection lasts.
//
// A command is checked whole before it acts: a malformed line, an unknown command, key,
// service, field or member, or a value of the wrong kind gets an error reply and changes
// nothing. Later versions add commands (method calls, events, diagnostic requests) beside these
// without changing them; families of them register in SimulationCommands.h, each documented
// where its table is.
//
// A line must be UTF-8 text, so every reply is too. A number is taken at its exact value: an
// integer member takes only a literal that is exactly an integer of its range ("7", "7.0",
// "0.7e1"), never one that rounds to it (1e-400, 0.99999999999999999999, 2^64 + 1).
//
// Events: a command that listens to or follows something (triggerListen, followNotifications)
// leaves its connection receiving event lines, {"v": 1, "event": "<name>", ...}, between the
// replies, never before the command's own reply; a reply always has "ok", an event never.
//
// Threads: handle may be called from any thread; the bus serialises what it changes.

#include <memory>
#include <string>
#include <string_view>

namespace ara::com::internal {
class LocalBus;
}

namespace ara::com::simulation {

class EventSink;

class SimulationProtocol final {
public:
    static constexpr int VERSION = 1;
    /// The instance that the commands offer, withdraw and feed.
    static constexpr const char* INSTANCE = "1";

    explicit SimulationProtocol(std::shared_ptr<internal::LocalBus> bus);

    /// Carries out one command line (without its line break); returns the reply line (without
    /// one).
    std::string handle(std::string_view line);
    /// The same for a command that came on a connection whose later output goes to `sink`; a
    /// command answered through the sink returns an empty reply here.
    std::string handle(std::string_view line, const std::shared_ptr<EventSink>& sink);

private:
    std::shared_ptr<internal::LocalBus> bus_;
};

}  // namespace ara::com::simulation
