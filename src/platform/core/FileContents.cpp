/*
 * Reads a whole regular file into a string under a size limit, raising EFileReadError with the
 * file name and a reason on every failure.
 */
#include "platform/core/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core {

namespace {

std::string TooLarge(std::size_t maxSize) {
    // Whole mebibytes read as MB: 2097152 gives "larger than 2 MB", 1500000 gives "larger than
    // 1500000 bytes".
    if (maxSize >= 1024 * 1024 && maxSize % (1024 * 1024) == 0)
        return "larger than " + std::to_string(maxSize / (1024 * 1024)) + " MB";
    return "larger than " + std::to_string(maxSize) + " bytes";
}

}  // namespace

std::string ReadFileContents(const std::string& fileName, std::size_t maxSize) {
    auto fail = [&](std::string reason, bool missing = false) {
        throw EFileReadError(fileName, std::move(reason), missing);
    };
    // Non-blocking, so that opening a FIFO without a writer does not wait.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // errno is saved before strerror and the thrown string are built.
        const int err = errno;
        fail(std::strerror(err), err == ENOENT);
    }
    // Closes the descriptor on every exit after open, including throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(std::strerror(errno));
    // Checks run on the opened descriptor, so they describe the file that is then read.
    if (S_ISDIR(st.st_mode)) fail("it is a directory");
    if (!S_ISREG(st.st_mode)) fail("it is not a regular file");
    if (static_cast<std::size_t>(st.st_size) > maxSize) fail(TooLarge(maxSize));
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // An interrupted read is retried rather than treated as failure.
            if (errno == EINTR) continue;
            fail(std::strerror(errno));
        }
        if (got == 0) break;
        // The file may grow while it is read: the limit holds for what is read.
        if (content.size() + static_cast<std::size_t>(got) > maxSize) fail(TooLarge(maxSize));
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

}  // namespace core
