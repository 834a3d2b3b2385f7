// What a client sends the TDS test server is outside input too: its packet
// reader, PRELOGIN, LOGIN7, batch, RPC and transaction requests. Each input
// is sent on a fresh connection to one server, which must answer or drop the
// connection and go on serving; a crash or an out-of-bounds read in any of
// its threads ends the run.
#include "tools/tdsserver/TdsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

tdsserver::TdsServer& Server() {
    static std::unique_ptr<tdsserver::TdsServer> server = [] {
        tdsserver::TdsServer::Options options;
        options.saPassword = "Fuzz-1";
        auto s = std::make_unique<tdsserver::TdsServer>(options);
        s->Start();
        return s;
    }();
    return *server;
}

int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tdsserver::TdsServer& server = Server();
    const int fd = Connect(server.Port());
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server dropped the connection early
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Read what it answers until it closes; it must close once the input ends.
    // Generous: a loaded machine must not pass for a hang. A signal (the
    // fuzzer's own time-out timer) only interrupts the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) std::abort();  // still waiting after the client is gone: a hang
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
    ::close(fd);
    return 0;
}
