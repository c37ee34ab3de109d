#include "CoreModule/MessageTypeCore.h"

namespace qev {

const char* messageTypeName(MessageTypeCore type) {
    switch (type) {
#define QEV_MESSAGE_TYPE_NAME(name, value) \
    case MessageTypeCore::name:            \
        return #name;
        QEV_MESSAGE_TYPES_CORE(QEV_MESSAGE_TYPE_NAME)
#undef QEV_MESSAGE_TYPE_NAME
    }
    return nullptr;
}

}  // namespace qev
