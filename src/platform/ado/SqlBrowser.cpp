/*
 * Finds the TCP port of a named SQL Server instance by asking the browser service on a host over
 * UDP. ResolveSqlInstancePort resolves the host and connects a UDP socket to the first address. It
 * sends the request built by SqlBrowserRequest, and waits for replies while resending every 500 ms
 * until the deadline. Each reply is parsed by ParseSqlBrowserResponse, and the entry whose
 * InstanceName matches, ignoring case, gives the port from its tcp value. Each failure on the way
 * is raised through NotFound as an EOleException carrying one diagnostic record.
 */
#include "platform/ado/SqlBrowser.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/Odbc.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ado {

namespace {

// A reply must start with kSvrResp; a request starts with kClntUcastInst.
constexpr unsigned char kSvrResp = 0x05;
constexpr unsigned char kClntUcastInst = 0x04;

// The message names the instance as host\instance and adds the reason; the code is E_FAIL.
[[noreturn]] void NotFound(const std::string& host, const std::string& instance, const std::string& why) {
    core::DiagnosticRecord record;
    record.sqlState = "08001";
    record.message = "SQL Server instance '" + host + "\\" + instance + "' cannot be found: " + why;
    std::string message = record.message;
    throw core::EOleException(std::move(message), E_FAIL, odbc::kProviderSource, {record});
}

// Owns the descriptor and closes it on every way out, including a throw from NotFound. Copying is
// deleted so the descriptor is closed only once.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// The header is three bytes: the marker, then a 16-bit little-endian length. Bytes 0x10, 0x01 give
// 16 + 256 = 272. A length beyond the rest of the datagram is refused, and bytes after it are
// ignored.
std::vector<SqlInstanceInfo> ParseSqlBrowserResponse(std::string_view datagram) {
    if (datagram.size() < 3 || static_cast<unsigned char>(datagram[0]) != kSvrResp)
        throw core::EConvertError("not an SQL Server Browser response");
    const std::size_t size = static_cast<unsigned char>(datagram[1]) |
        (static_cast<std::size_t>(static_cast<unsigned char>(datagram[2])) << 8);
    if (size > datagram.size() - 3) throw core::EConvertError("SQL Server Browser response is truncated");
    std::string_view text = datagram.substr(3, size);

    // Instances are separated by ";;"; within one, fields alternate key;value;
    std::vector<SqlInstanceInfo> result;
    while (!text.empty()) {
        const std::size_t end = text.find(";;");
        std::string_view one = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        // Empty pieces, such as the one after a trailing ";;", add no instance.
        if (one.empty()) continue;
        SqlInstanceInfo info;
        std::vector<std::string_view> fields;
        std::size_t pos = 0;
        while (pos <= one.size()) {
            const std::size_t semi = one.find(';', pos);
            fields.push_back(one.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
            if (semi == std::string_view::npos) break;
            pos = semi + 1;
        }
        if (!fields.empty() && fields.back().empty()) fields.pop_back();
        if (fields.size() % 2 != 0) throw core::EConvertError("SQL Server Browser response has an odd field count");
        for (std::size_t i = 0; i < fields.size(); i += 2)
            info.emplace(std::string(fields[i]), std::string(fields[i + 1]));
        result.push_back(std::move(info));
    }
    return result;
}

// The marker byte, the instance name, then a NUL byte: "ABC" gives 5 bytes.
std::string SqlBrowserRequest(std::string_view instance) {
    std::string request(1, static_cast<char>(kClntUcastInst));
    request += instance;
    request += '\0';
    return request;
}

std::uint16_t ResolveSqlInstancePort(const std::string& host, const std::string& instance, std::uint16_t browserPort,
                                     std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    const std::string where = " (SQL Server Browser at " + host + ", UDP port " + std::to_string(browserPort) + ")";

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Only the first address returned is used.
    const int gai = ::getaddrinfo(host.c_str(), std::to_string(browserPort).c_str(), &hints, &found);
    if (gai != 0) NotFound(host, instance, std::string("the host name cannot be resolved: ") + ::gai_strerror(gai));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    Socket socket(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
    if (socket.fd() < 0) NotFound(host, instance, std::string("no UDP socket: ") + std::strerror(errno));
    // A connected UDP socket reports an ICMP "port unreachable" as
    // ECONNREFUSED, so a host without a browser fails at once.
    if (::connect(socket.fd(), found->ai_addr, found->ai_addrlen) != 0)
        NotFound(host, instance, std::string("cannot reach the host: ") + std::strerror(errno) + where);

    const std::string request = SqlBrowserRequest(instance);
    // UDP may lose a datagram: ask again every half second until the deadline.
    constexpr auto kResend = std::chrono::milliseconds(500);
    for (;;) {
        if (::send(socket.fd(), request.data(), request.size(), 0) < 0) {
            if (errno == ECONNREFUSED) NotFound(host, instance, "no SQL Server Browser is listening" + where);
            NotFound(host, instance, std::string("cannot send the request: ") + std::strerror(errno) + where);
        }
        // Replies are awaited until the deadline or for 500 ms, whichever ends first. A 1200 ms
        // timeout sends at 0, 500 and 1000 ms, and the last wait is 200 ms.
        const auto resendAt = std::min(deadline, Clock::now() + kResend);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(resendAt - Clock::now());
            if (left.count() <= 0) break;
            pollfd pfd{socket.fd(), POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            // An interrupted poll waits again with the time left, recomputed.
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[65536];
            const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
            // A refusal means nothing listens on the port; other receive errors are passed over
            // and the wait goes on.
            if (n < 0) {
                if (errno == ECONNREFUSED) NotFound(host, instance, "no SQL Server Browser is listening" + where);
                continue;
            }
            std::vector<SqlInstanceInfo> instances;
            try {
                instances = ParseSqlBrowserResponse(std::string_view(buffer, static_cast<std::size_t>(n)));
            } catch (const core::EConvertError&) {
                continue;  // not an answer to us; keep waiting
            }
            // The first reply that parses decides the matter: a matching instance returns or
            // fails, and no match fails at once without waiting further.
            for (const auto& info : instances) {
                std::string name, tcp;
                for (const auto& [key, value] : info) {
                    if (core::SameText(key, "InstanceName")) name = value;
                    if (core::SameText(key, "tcp")) tcp = value;
                }
                if (!core::SameText(name, instance)) continue;
                char* end = nullptr;
                // The whole value must be digits and within 1..65535; "5000x" stops strtoul at 'x'
                // and is refused.
                const unsigned long port = tcp.empty() ? 0 : std::strtoul(tcp.c_str(), &end, 10);
                if (tcp.empty() || *end != '\0' || port == 0 || port > 65535)
                    NotFound(host, instance, "the instance does not accept TCP connections" + where);
                return static_cast<std::uint16_t>(port);
            }
            NotFound(host, instance, "the SQL Server Browser does not know this instance" + where);
        }
        // When the deadline has not passed, the outer loop sends again. The timeout is reported in
        // seconds when it is whole seconds: 3000 gives "3 seconds", 2500 gives "2500
        // milliseconds".
        if (Clock::now() >= deadline) {
            const auto ms = timeout.count();
            const std::string span =
                ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " milliseconds";
            NotFound(host, instance, "the SQL Server Browser did not answer within " + span + where);
        }
    }
}

}  // namespace ado
