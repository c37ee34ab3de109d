// Linked into every test program of the service registry: before the first test the program
// moves into a network namespace of its own, where the fake registry may listen on [::1]:80.
// Listing the tests (--gtest_list_tests) runs no environment and so touches no namespace.

#include <cstdlib>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "ServiceLib/testing/NetworkNamespace.h"

namespace {

class OwnNetworkNamespace : public ::testing::Environment
{
public:
  void SetUp() override
  {
    std::string error;
    if (!Zuno::Service::testing::enterOwnNetworkNamespace(error))
    {
      // No test may reach the host's network instead.
      std::cerr << "cannot make a network namespace for the registry tests: " << error << std::endl;
      std::exit(1);
    }
  }
};

::testing::Environment* const ownNetworkNamespace = ::testing::AddGlobalTestEnvironment(new OwnNetworkNamespace());

}  // namespace
