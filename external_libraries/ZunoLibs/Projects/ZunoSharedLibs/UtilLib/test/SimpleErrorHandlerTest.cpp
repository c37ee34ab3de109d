#include "Util/SimpleErrorHandler.h"

#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Util {
namespace {

struct HandledCase
{
  std::shared_ptr<Poco::Exception> exception;
  std::string line;
};

class SimpleErrorHandlerTest : public ::testing::TestWithParam<HandledCase>
{
};

TEST_P(SimpleErrorHandlerTest, ResetsAndRefusalsAreDebugLinesEverythingElseAnError)
{
  Zuno::testing::LogRecorder log;
  SimpleErrorHandler handler;
  Poco::ErrorHandler* previous = Poco::ErrorHandler::set(&handler);
  Poco::ErrorHandler::handle(*GetParam().exception);
  Poco::ErrorHandler::set(previous);

  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(GetParam().line, lines.back());
}

INSTANTIATE_TEST_SUITE_P(
  Exceptions, SimpleErrorHandlerTest,
  ::testing::Values(
    HandledCase{std::make_shared<Poco::Net::ConnectionResetException>("peer"), "Debug: ConnectionResetException: Connection reset by peer: peer"},
    HandledCase{std::make_shared<Poco::Net::ConnectionRefusedException>("Socket limit reached."),
                "Debug: ConnectionRefusedException: Connection refused: Socket limit reached."},
    HandledCase{std::make_shared<Poco::TimeoutException>("slow"), "Error: SimpleErrorHandler caught Timeout: slow"}));

}  // namespace
}  // namespace Util
}  // namespace Zuno
