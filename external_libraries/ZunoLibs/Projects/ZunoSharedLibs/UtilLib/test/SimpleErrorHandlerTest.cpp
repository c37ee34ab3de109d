/*
 * Sends exceptions through Poco's global error handler with SimpleErrorHandler installed and
 * compares the last recorded log line: connection resets, refusals and a shutdown of an
 * unconnected socket become Debug lines, while other exceptions become an Error line naming the
 * handler.
 */
#include "Util/SimpleErrorHandler.h"

#include <cerrno>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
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

/// What Poco throws for a shutdown of a connection the peer has reset: the socket is not
/// connected any more.
std::shared_ptr<Poco::Exception> shutdownOfALeftConnection()
{
  Poco::Net::StreamSocket unconnected(Poco::Net::SocketAddress::IPv6);
  try
  {
    unconnected.shutdown();
  }
  catch (const Poco::Exception& exception)
  {
    // Cloned because the caught reference is valid only inside the catch block.
    return std::shared_ptr<Poco::Exception>(exception.clone());
  }
  // Returned only if shutdown unexpectedly succeeds; its line matches no expectation, so the case
  // fails.
  return std::make_shared<Poco::Exception>("shutdown did not fail");
}

class SimpleErrorHandlerTest : public ::testing::TestWithParam<HandledCase>
{
};

TEST_P(SimpleErrorHandlerTest, ResetsAndRefusalsAreDebugLinesEverythingElseAnError)
{
  Zuno::testing::LogRecorder log;
  SimpleErrorHandler handler;
  // The previous handler is put back right after handling, so it never keeps pointing at this
  // local handler once it is destroyed.
  Poco::ErrorHandler* previous = Poco::ErrorHandler::set(&handler);
  Poco::ErrorHandler::handle(*GetParam().exception);
  Poco::ErrorHandler::set(previous);

  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  // Only the last line is compared, so any earlier lines do not affect the result.
  EXPECT_EQ(GetParam().line, lines.back());
}

INSTANTIATE_TEST_SUITE_P(
  Exceptions, SimpleErrorHandlerTest,
  ::testing::Values(
    HandledCase{std::make_shared<Poco::Net::ConnectionResetException>("peer"), "Debug: ConnectionResetException: Connection reset by peer: peer"},
    HandledCase{std::make_shared<Poco::Net::ConnectionRefusedException>("Socket limit reached."),
                "Debug: ConnectionRefusedException: Connection refused: Socket limit reached."},
    HandledCase{shutdownOfALeftConnection(), "Debug: Connection left by its peer: Net Exception: Socket is not connected"},
    HandledCase{std::make_shared<Poco::Net::NetException>("Address already in use", EADDRINUSE),
                "Error: SimpleErrorHandler caught Net Exception: Address already in use"},
    HandledCase{std::make_shared<Poco::TimeoutException>("slow"), "Error: SimpleErrorHandler caught Timeout: slow"}));

}  // namespace
}  // namespace Util
}  // namespace Zuno
