#pragma once

#include "CoreModule/ChannelType.h"
#include "CoreModule/MessageTypeCore.h"

#include <tq/Message.h>

#include <vector>

namespace qev {

/// The channel types to create (CREATE_CHANNELTYPES, high priority).
class CreateChanneltypesMessage : public tq::Message<MessageTypeCore> {
public:
    /// The list is moved in.
    explicit CreateChanneltypesMessage(std::vector<ChannelType> channelTypes);
    ~CreateChanneltypesMessage() override = default;

    /// The core may move the list out.
    std::vector<ChannelType>& getChanneltypes() { return channelTypes_; }

    /// Head, " channeltypes={{", " <index>:<channel type>" each, " }}", ")".
    void print(tq::log::LogStream& stream) const override;

private:
    std::vector<ChannelType> channelTypes_;
};

}  // namespace qev
