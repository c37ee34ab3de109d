/*
 * Defines the server address constant as the IPv6 loopback address.
 */
#include "ZunoServerAddress.h"

const char* const TQ_ZUNO_SERVER_IP = "::1";
