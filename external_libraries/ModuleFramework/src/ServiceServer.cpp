/*
 * Each of these server settings throws std::runtime_error naming the setting, whatever its
 * arguments, so a caller must expect the exception.
 */
#include <tq/ServiceServer.h>

#include <stdexcept>

namespace tq {

void ServiceServer::setServerPort(net::Port) { throw std::runtime_error("setServerPort not implemented"); }

void ServiceServer::setRegistryAddress(net::IpAddress, net::Port) {
    throw std::runtime_error("setRegistryAddress not implemented");
}

void ServiceServer::setRequestsTimeout(unsigned int) { throw std::runtime_error("setRequestsTimeout not implemented"); }

void ServiceServer::setMaxParallelRequests(unsigned int) {
    throw std::runtime_error("setMaxParallelRequests not implemented");
}

}  // namespace tq
