#include "PipeSocketImpl.h"

#include <cerrno>

#include <sys/ioctl.h>
#include <unistd.h>

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>

namespace {
// Repeats a read or write that a signal interrupted.
template <typename Transfer>
ssize_t retryInterrupted(Transfer&& transfer)
{
  ssize_t result = 0;
  do
  {
    result = transfer();
  } while (result < 0 && errno == EINTR);
  return result;
}
}  // namespace

PipeSocketImpl::PipeSocketImpl() : _readfd(-1), _writefd(-1)
{
  int fds[2];
  if (::pipe(fds) != 0)
  {
    throw Poco::CreateFileException("anonymous pipe");
  }
  _readfd = fds[0];
  _writefd = fds[1];
  init(0);
}

PipeSocketImpl::~PipeSocketImpl()
{
  // Also the write end: it would otherwise leak with every pipe socket that was never closed.
  close();
}

void PipeSocketImpl::init(int /*af*/)
{
  reset(_readfd);
}

void PipeSocketImpl::close()
{
  shutdownReceive();
  shutdownSend();
}

void PipeSocketImpl::shutdownReceive()
{
  if (_readfd != -1)
  {
    // The socket's descriptor is the read end: clear it too, so it is never closed twice.
    reset();
    ::close(_readfd);
    _readfd = -1;
  }
}

void PipeSocketImpl::shutdownSend()
{
  if (_writefd != -1)
  {
    ::close(_writefd);
    _writefd = -1;
  }
}

int PipeSocketImpl::sendBytes(const void* buffer, int length, int /*flags*/)
{
  poco_assert(_writefd != -1);
  const ssize_t written = retryInterrupted([&] { return ::write(_writefd, buffer, static_cast<std::size_t>(length)); });
  if (written < 0)
  {
    throw Poco::WriteFileException("anonymous pipe");
  }
  return static_cast<int>(written);
}

int PipeSocketImpl::receiveBytes(void* buffer, int length, int /*flags*/)
{
  poco_assert(_readfd != -1);
  const ssize_t read = retryInterrupted([&] { return ::read(_readfd, buffer, static_cast<std::size_t>(length)); });
  if (read < 0)
  {
    throw Poco::ReadFileException("anonymous pipe");
  }
  return static_cast<int>(read);
}

int PipeSocketImpl::sendTo(const void* buffer, int length, const Poco::Net::SocketAddress& /*address*/, int flags)
{
  return sendBytes(buffer, length, flags);
}

int PipeSocketImpl::receiveFrom(void* buffer, int length, Poco::Net::SocketAddress& /*address*/, int flags)
{
  return receiveBytes(buffer, length, flags);
}

int PipeSocketImpl::available()
{
  int count = 0;
  ioctl(FIONREAD, count);
  return count;
}

void PipeSocketImpl::ioctl(poco_ioctl_request_t request, int& argument)
{
  if (::ioctl(_readfd, request, &argument) != 0)
  {
    error();
  }
}

void PipeSocketImpl::ioctl(poco_ioctl_request_t request, void* argument)
{
  if (::ioctl(_readfd, request, argument) != 0)
  {
    error();
  }
}
