#include "platform/files/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zarn {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

bool FileReader::open(const std::string& path, FileFailure* err) {
  path_ = path;
  fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd_) {
    if (err) *err = file_failure(path, errno);
    return false;
  }
  return true;
}

bool FileReader::fill() {
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kChunk);
  ssize_t n;
  do {
    n = ::read(fd_.get(), buffer_.data() + had, kChunk);
  } while (n < 0 && errno == EINTR);
  buffer_.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
  if (n < 0) failure_ = os_error(path_);
  return n > 0;
}

bool FileReader::line(std::string* out) {
  std::size_t from = pos_;
  for (;;) {
    const std::size_t eol = buffer_.find('\n', from);
    if (eol != std::string::npos) {
      out->assign(buffer_, pos_, eol - pos_);
      pos_ = eol + 1;
      return true;
    }
    from = buffer_.size() - pos_;  // where the search goes on once the buffer moved
    if (!fill()) return false;
  }
}

bool FileReader::block(std::size_t n, std::string* out) {
  out->clear();  // grown as the bytes come: a damaged length reads to the end, never reserves it
  while (out->size() < n) {
    if (pos_ == buffer_.size() && !fill()) return false;
    const std::size_t take = std::min(n - out->size(), buffer_.size() - pos_);
    out->append(buffer_, pos_, take);
    pos_ += take;
  }
  return true;
}

}  // namespace zarn
