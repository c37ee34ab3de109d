// The rows of the web-interface service "Veldran" 1.2.0, transcribed from its interface
// description: one row per resource, per attribute of an element type and per write rule. The
// descriptions are the schema's texts byte for byte, blanks included; the degree sign of
// temperatureValue is stored as the four bytes C3 82 C2 B0, as the schema has it. Range limits
// are written as the schema text writes them (shortest exact decimal form). Adding an attribute
// or a rule is one row here; VeldranCollectionTest pins the schema texts that result.

#include "OutputModule/zuno/VeldranDefinition.h"

namespace Zuno {
namespace DBData {
namespace veldran {

// The dbId column numbers the resources 1 to 5. ZunoOutputModuleImpl finds a resource by comparing
// this value with its QevResource value, and createVeldran gives the same id to the resource's
// element type. The table's order is the order of the resources in the service's schema text. Each
// description goes into the text unchanged, including the trailing blank of channeltypes.
const ResourceRow RESOURCES[] = {
    {"channels", 1, "channelObject",
     "This resource shall represent the communication channels between the orvanta and the clients."},
    {"channeltypes", 2, "channeltypeObject",
     "Defines the possible channel types. Types can be added by the implementation on demand, without a change of "
     "the interface. There can be more than one channel of a certain type for the displays even if only one channel "
     "of a specific type is active at the same time. "},
    {"notifications", 3, "notificationObject", "This resource contains available notifications."},
    {"parameters", 4, "parameterObject",
     "This resource contains parameters for notifications containing arbitrary information."},
    {"vehicleStatusNotifications", 5, "vehicleStatusNotificationObject",
     "This resource will contain the notifications for persistent vehicle notifications. This can be 'wiper "
     "cleaning fluid empty' or a 'defective light'. Any interested client may use the element of the resource to "
     "display the information inside the corresponding menus."},
};
// The count comes from the array itself, so adding a row needs no change here; the same holds for
// the other two counts.
const std::size_t RESOURCE_COUNT = sizeof RESOURCES / sizeof RESOURCES[0];

// Columns are element type, name, type, array flag, constraint, values, minimum, maximum and
// description. values is read only for ENUMERATION, split at '|' ("km|miles|m|yard|mm" gives five
// enum entries), and for ONE_OF, as one class text such as
// "Veldran.notifications.notificationObject". minimum and maximum are read only for RANGE and
// parsed by type: showAt as unsigned 64-bit, the Number rows as doubles, the Integer rows as
// signed 64-bit. attributesOf keeps this row order for the Attribute objects, while resourceText
// sorts by name anyway.
const AttributeRow ATTRIBUTES[] = {
    {"channelObject", "active", Boolean, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "If more than one channel is provided for the 'PrimaryDisplay' (IC or HUD) the different instances can be "
     "switched active in case the HUD like to get the notifications. In case the HUD is deactivated, the HUD "
     "can toggle the active state for the IC instance to active."},
    {"channelObject", "activeNotification", ObjectRef, false, Constraint::ONE_OF,
     "Veldran.notifications.notificationObject", nullptr, nullptr,
     "The current active notification as reference to a specific notification of the resource notifications."},
    {"channelObject", "busyPrio", Integer, false, Constraint::RANGE, nullptr, "0", "4294967295",
     "With this property the channel can be suppress the warning. In case the hmi will suppress warnings up to "
     "a certain priority the owner of the channel can set the busy prio to suppress the active low prio "
     "warnings. High prio warnings will always be sent to the cliens independent from the busy prio. For "
     "instance, the busy prio can be used to suppress 'empty wiper water' when a 'incoming call'  is displayed."},
    {"channelObject", "channeltype", ObjectRef, false, Constraint::ONE_OF,
     "Veldran.channeltypes.channeltypeObject", nullptr, nullptr,
     "The type of the channel represented as reference to a specific channeltype of the resource channeltypes."},
    {"channelObject", "id", String, false, Constraint::UUID, nullptr, nullptr, nullptr,
     "The unique identifier of the object."},
    {"channelObject", "name", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "The name should be the concrete name of the device, e.g., InstrumentCluster."},
    {"channelObject", "uri", String, false, Constraint::URI, nullptr, nullptr, nullptr,
     "uri of the specific element from the resource channels"},
    {"channeltypeObject", "id", String, false, Constraint::UUID, nullptr, nullptr, nullptr,
     "The unique identifier of the object."},
    {"channeltypeObject", "name", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "The name can be of the permittted names 'PrimaryDisplay', 'SecondaryDisplay', 'ExternalDisplay', "
     "'Audio', 'Haptic', 'Dynamic', 'Physic', 'HUD')."},
    {"channeltypeObject", "uri", String, false, Constraint::URI, nullptr, nullptr, nullptr,
     "uri of the specific element from the resource channeltypes"},
    {"notificationObject", "classification", String, true, Constraint::NONE, nullptr, nullptr, nullptr,
     "Array of classification. Will describe each notification. Client can implement user funtions like "
     "general vehicle state.  (PersistentVehicleDefect, PersistentVeldran)"},
    {"notificationObject", "confirmedByUser", Boolean, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "This property will be written by the client when a user confirms this notification. The default value is "
     "false, when the property is undefined or is false. If the user confirmed a notification, it must set to "
     "true."},
    {"notificationObject", "id", String, false, Constraint::UUID, nullptr, nullptr, nullptr,
     "The unique identifier of the object."},
    {"notificationObject", "name", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "This is the name of the notification. For notifications the name can be undefined. Please use the "
     "notificationId."},
    {"notificationObject", "notificationId", Integer, false, Constraint::RANGE, nullptr, "0", "65535",
     "The id of the notification."},
    {"notificationObject", "parameter", ObjectRef, true, Constraint::ONE_OF,
     "Veldran.parameters.parameterObject", nullptr, nullptr,
     "Additional parameter for the notification, in case the component needs to present dynamic content, e.g., "
     "the distance barrier."},
    {"notificationObject", "presentationState", String, false, Constraint::ENUMERATION,
     "presentation_initialized|presentation_started|reached_minimal_presentation_duration|"
     "reached_reduced_presentation_duration|reached_normal_presentation_duration|presentation_finished|"
     "presentation_postponed",
     nullptr, nullptr,
     "This property will be written by the orvanta to inform the server about the current presentation "
     "state.    default value: 0"},
    {"notificationObject", "priority", Integer, false, Constraint::RANGE, nullptr, "0", "200",
     "The priority of the notification. (0 being the highest priority and 200 being the lowest priority)."},
    {"notificationObject", "showAt", IntegerUnsigned, false, Constraint::RANGE, nullptr, "0", "18446744073709551615",
     "The given absolute time in future when the event shall be shown (after internal processing in the "
     "client). The timebase for this function is the clock specified in the time sync protocol 802.1.AS (the "
     "clock is started at wakeup cycle). This is used to synchronize the various output channels (range of 0 "
     "-- 2**64 in ms). The value 0 means that the notification shall be immediatly emitted by the channel. In "
     "case of values > 0 the channel shall get the current time and start a timer with 'showAt' time - current "
     "time."},
    {"notificationObject", "uri", String, false, Constraint::URI, nullptr, nullptr, nullptr,
     "uri of the specific element from the resource notifications"},
    {"notificationObject", "userConfirmationRequired", String, false, Constraint::ENUMERATION,
     "ConfirmationNotRequired|ConfirmationRequired|ConfirmationOptional", nullptr, nullptr,
     "Defines if a user confirmation is needed. Either not required, is required or is optional."},
    {"parameterObject", "distanceUnit", String, false, Constraint::ENUMERATION,
     "km|miles|m|yard|mm", nullptr, nullptr,
     "The unit of the distance value, can be undefined if not used."},
    {"parameterObject", "distanceValue", Integer, false, Constraint::RANGE, nullptr, "0", "4294967295",
     "A distance value, can be undefined if not used."},
    {"parameterObject", "id", String, false, Constraint::UUID, nullptr, nullptr, nullptr,
     "The unique identifier of the object."},
    {"parameterObject", "name", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "The name of the parameter e.g. %1, this is the string representation of the position property"},
    {"parameterObject", "numberValue", Number, false, Constraint::RANGE, nullptr, "-2147483647.5", "2147483647.5",
     "A number value which can be used to provide unspecific additional information, like enums or I18N "
     "textIDs. Can be undefined if not used."},
    {"parameterObject", "position", Integer, false, Constraint::RANGE, nullptr, "0", "4294967295",
     "The sequence parameter id of the parameter."},
    {"parameterObject", "speedUnit", String, false, Constraint::ENUMERATION,
     "kmPerHour|milesPerHour|meterPerSecond", nullptr, nullptr,
     "The unit of the speed value"},
    {"parameterObject", "speedValue", Number, false, Constraint::RANGE, nullptr, "0", "1000",
     "This is a real number betwenn 0.0 and 1000.0, which gives the current speed or a speed treshold (e.g. "
     "maximum speed of winter tires exeeded)."},
    {"parameterObject", "temperatureUnit", String, false, Constraint::ENUMERATION,
     "C|F", nullptr, nullptr,
     "The user selected temperature unit (C/F) , can be undefined if not used."},
    {"parameterObject", "temperatureValue", Number, false, Constraint::RANGE, nullptr, "-460", "1000",
     "the temperature value. Only with 1 decimal place. For notifications like '18\xC3\x82\xC2\xB0 "
     "Aussentemperatur' ,  can be undefined if not used"},
    {"parameterObject", "textValue", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "A text value which can be used to provided unspecific additional information, can be undefined if not "
     "used."},
    {"parameterObject", "timeUnit", String, false, Constraint::ENUMERATION,
     "H24|H12", nullptr, nullptr,
     "The user selected 12/24 time format, can be undefined if not used."},
    {"parameterObject", "timeValue", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "The time value according to RFC3339. Strings must be defined in UTF-8. For notifications like 'we will "
     "meet at 14:00',  can be undefined if not used."},
    {"parameterObject", "uri", String, false, Constraint::URI, nullptr, nullptr, nullptr,
     "uri of the specific element from the resource parameters"},
    {"vehicleStatusNotificationObject", "id", String, false, Constraint::UUID, nullptr, nullptr, nullptr,
     "The unique identifier of the object."},
    {"vehicleStatusNotificationObject", "name", String, false, Constraint::NONE, nullptr, nullptr, nullptr,
     "The name, may be empty. Not relevant here."},
    {"vehicleStatusNotificationObject", "uri", String, false, Constraint::URI, nullptr, nullptr, nullptr,
     "uri of the specific element from the resource vehicleStatusNotifications"},
    {"vehicleStatusNotificationObject", "vehicleStatusNotifications", ObjectRef, true, Constraint::ONE_OF,
     "Veldran.notifications.notificationObject", nullptr, nullptr,
     "The vehicle status notifications. This array will contain the persistent notification."},
};
// Derived from the array like RESOURCE_COUNT; every loop over ATTRIBUTES is bounded by it.
const std::size_t ATTRIBUTE_COUNT = sizeof ATTRIBUTES / sizeof ATTRIBUTES[0];

// Every resource and element type also has a rule that allows reading, and only reading.
const WriteRuleRow WRITE_RULES[] = {
    {"channels", true, "channeltype", true},
    {"channels", true, "name", true},
    {"channels", true, "active", true},
    {"channelObject", false, "active", true},
    {"channelObject", false, "busyPrio", false},
    {"notificationObject", false, "confirmedByUser", false},
};
// Rows with forResource set name a resource; the others name an element type. Each attribute must
// exist in that resource's element, otherwise building the rules throws. The three required
// attributes of channels (channeltype, name and active) are the ones handleCreatedXObject demands
// of a posted channel. busyPrio and confirmedByUser may be written to an existing element but are
// not required. Each row adds one POST rule.
const std::size_t WRITE_RULE_COUNT = sizeof WRITE_RULES / sizeof WRITE_RULES[0];

// Accepts exactly eight, four, four, four and twelve hexadecimal digits of either case, joined by
// hyphens. The pattern is anchored at both ends, so any text before or after is refused.
const char* const UUID_PATTERN =
    "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$";
// The URI-reference expression of RFC 3986, appendix B.
const char* const URI_PATTERN = "^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?";

// Scans every row; the first row whose element and name both match is returned, and null comes
// back when none matches.
const AttributeRow* findAttribute(const std::string& element, const std::string& attribute) {
    for (const auto& row : ATTRIBUTES) {
        if (element == row.element && attribute == row.name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace veldran
}  // namespace DBData
}  // namespace Zuno
