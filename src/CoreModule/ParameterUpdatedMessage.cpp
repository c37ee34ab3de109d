/*
 * Builds the PARAMETER_UPDATED core message, which holds one parameter by value, and logs it as
 * the message head followed by the parameter's print form.
 */
#include "CoreModule/ParameterUpdatedMessage.h"

namespace qev {

ParameterUpdatedMessage::ParameterUpdatedMessage(Parameter parameter)
    : tq::Message<MessageTypeCore>(MessageTypeCore::PARAMETER_UPDATED), parameter_(std::move(parameter)) {}

void ParameterUpdatedMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    stream << " parameter=" << parameter_ << ")";
}

}  // namespace qev
