/*
 * Carries a process signal number into the main module's queue as a SIGNAL_RECEIVED message, and
 * prints that number together with the signal's name.
 */
#pragma once

#include "MainModule/MessageTypeMain.h"

#include <tq/Message.h>
#include <tq/Signal.h>

namespace qev::main {

class SignalReceivedMessage final : public tq::Message<MessageTypeMain> {
public:
    SignalReceivedMessage(tq::TransactionId id, tq::Signal signal)
        : tq::Message<MessageTypeMain>(MessageTypeMain::SIGNAL_RECEIVED, id), signal_(signal) {}

    tq::Signal getSignal() const { return signal_; }

    /// "Message(type=SIGNAL_RECEIVED id=<id> signal=<NAME> (<n>))"
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        // The two closing parentheses end the number and then the whole message; for example,
        // signal 15 ends in " (15))".
        stream << " signal=" << tq::getSignalName(signal_) << " (" << signal_ << "))";
    }

private:
    tq::Signal signal_;
};

}  // namespace qev::main
