// ThreadSanitizer reports that come from Poco's reference counting: Debian's Poco is not built
// with the sanitizer, so the atomic release of a socket's last reference inside libPocoNet is
// invisible to it, and the destruction of a socket after another thread's last use looks like a
// race. Only the destruction and closing of socket objects (Poco's and our own socket
// implementation's) are exempt; every other access to them is still checked. Linked into every
// test of the web-interface libraries, into the test server tool and into the engine of a
// ThreadSanitizer build. Weak: a program may get it twice, with its own sources and inside a
// test-support library compiled in batches.

extern "C" __attribute__((weak)) const char* __tsan_default_suppressions()
{
  return "race:Poco::Net::Socket::~Socket\n"
         "race:Poco::Net::WebSocket::~WebSocket\n"
         "race:Poco::Net::StreamSocket::~StreamSocket\n"
         "race:Poco::Net::SocketImpl::close\n"
         "race:Poco::Net::SocketImpl::~SocketImpl\n"
         "race:Poco::Net::WebSocketImpl::~WebSocketImpl\n"
         "race:Poco::Net::StreamSocketImpl::~StreamSocketImpl\n"
         "race:Zuno::Net::ServerSocketImpl::~ServerSocketImpl\n";
}
