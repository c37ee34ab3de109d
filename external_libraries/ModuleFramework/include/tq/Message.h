#pragma once

// Message of one module, parameterised by the module's message-type enumeration T.
// Every such enumeration has UNKNOWN = 0 and STOP = 1, and a function found by argument-
// dependent lookup, `const char* messageTypeName(T)`, that names a value or returns nullptr
// (written from the enumeration's table, see tq/EnumTable.h).

#include <tq/EnumTable.h>
#include <tq/MessageCommon.h>

#include <type_traits>

namespace tq {

template <typename T>
class Message : public MessageCommon {
    static_assert(std::is_enum_v<T> && sizeof(T) == 1, "message types are 8-bit enumerations");

public:
    explicit Message(T type) : type_(type) {}
    Message(T type, MessagePriority priority) : MessageCommon(priority), type_(type) {}
    Message(T type, TransactionId id) : MessageCommon(id), type_(type) {}
    Message(T type, MessagePriority priority, TransactionId id) : MessageCommon(priority, id), type_(type) {}

    T getMessageType() const noexcept { return type_; }

    /// "Message(type=<NAME> id=<id>)"; derived messages insert their data before the ")".
    void print(log::LogStream& stream) const override {
        printHead(stream);
        stream << ")";
    }

protected:
    /// "Message(type=<NAME> id=<id>", for derived messages that append their payload.
    void printHead(log::LogStream& stream) const {
        stream << "Message(type=";
        tq::printName(stream, messageTypeName(type_), type_) << " id=" << getTransactionId();
    }

private:
    T type_;
};

}  // namespace tq
