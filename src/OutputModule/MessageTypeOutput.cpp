#include "OutputModule/MessageTypeOutput.h"

namespace qev {

const char* messageTypeName(MessageTypeOutput type) {
    static constexpr const char* names[] = {"UNKNOWN",
                                            "STOP",
                                            "NOTIFICATION_CREATED",
                                            "CONFIRM_NOTIFICATION",
                                            "NOTIFICATION_UPDATED",
                                            "NOTIFICATION_DELETED",
                                            "VEHICLE_STATUS_NOTIFICATION_ELEMENT_CREATED",
                                            "CHANNELTYPE_CREATED",
                                            "CREATE_CHANNEL",
                                            "CHANNEL_CREATED",
                                            "SET_CHANNEL_IS_ACTIVE",
                                            "SET_CHANNEL_BUSYPRIO",
                                            "SET_CHANNEL_IS_ACTIVE_AND_BUSYPRIO",
                                            "CHANNEL_UPDATED",
                                            "DELETE_CHANNEL",
                                            "ACTIVE_NOTIFICATION_CHANGED",
                                            "PROVIDE_ZUNO_SERVICE",
                                            "HEALTH",
                                            "CHANNEL_DELETED",
                                            "PARAMETER_CREATED",
                                            "PARAMETER_UPDATED",
                                            "PARAMETER_DELETED"};
    return tq::messageTypeNameFromTable(names, type);
}

tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeOutput type) {
    if (const char* name = messageTypeName(type)) {
        return stream << name;
    }
    return stream << static_cast<unsigned>(type);
}

}  // namespace qev
