/*
 * Tests the SQL Server Browser helpers in three parts. ParseSqlBrowserResponse is fed hand-built
 * datagrams and must either split them into per-instance key/value maps or throw EConvertError.
 * SqlBrowserRequest is checked byte for byte. ResolveSqlInstancePort is run against a loopback UDP
 * socket that never answers, and against a port whose socket is already closed. Both failures are
 * timed.
 */
#include "platform/ado/SqlBrowser.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace ado;

std::string Response(const std::string& text) {
    std::string d(1, '\x05');
    // The text length follows as two bytes, low then high. A 300-character text gives 0x2C and
    // then 0x01.
    d += static_cast<char>(text.size() & 0xFF);
    d += static_cast<char>(text.size() >> 8);
    return d + text;
}

TEST(SqlBrowserResponse, ParsesInstances) {
    const auto list = ParseSqlBrowserResponse(
        Response("ServerName;HOST;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;50123;;"
                 "ServerName;HOST;InstanceName;OTHER;IsClustered;No;Version;15.0;np;\\\\HOST\\pipe\\sql\\query;;"));
    // The two instances are separated by ";;". The second lists np instead of tcp, so its map has
    // no "tcp" key.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].at("InstanceName"), "SQLEXPRESS");
    EXPECT_EQ(list[0].at("tcp"), "50123");
    EXPECT_EQ(list[1].count("tcp"), 0u);
}

TEST(SqlBrowserResponse, RejectsMalformedDatagrams) {
    // Each of these is malformed: an empty datagram, a header too short, a wrong first byte, a
    // body cut off after its length, and a body with an odd number of tokens.
    for (const std::string& bad : {std::string(), std::string("\x05\x01"), std::string("\x04\x00\x00"),
                                   Response("a;b;c;;").substr(0, 5), Response("odd;;")}) {
        EXPECT_THROW(ParseSqlBrowserResponse(bad), core::EConvertError);
    }
    // The request is a 0x04 byte, the instance name and a terminating NUL, 12 bytes in all.
    EXPECT_EQ(SqlBrowserRequest("SQLEXPRESS"), std::string("\x04SQLEXPRESS\0", 12));
}

// A UDP socket on a free loopback port that the test answers from (or not).
class UdpPeer {
public:
    UdpPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at zero, so bind lets the system pick a free port. getsockname then
        // reads that port back.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(SqlBrowserResolve, SilentBrowserFailsWithinTheTimeoutNamingTheInstance) {
    UdpPeer silent;
    const auto start = std::chrono::steady_clock::now();
    try {
        // The peer never replies, so only the 1200 ms timeout ends the wait. The elapsed time must
        // fall between 1100 and 3000 ms.
        ResolveSqlInstancePort("127.0.0.1", "ABSENT", silent.Port(), std::chrono::milliseconds(1200));
        FAIL() << "no exception";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("127.0.0.1\\ABSENT"), std::string::npos) << e.Message();
        ASSERT_FALSE(e.Records().empty());
        EXPECT_EQ(e.Records()[0].sqlState, "08001");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1100));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
}

TEST(SqlBrowserResolve, NothingListeningFailsAtOnce) {
    std::uint16_t closedPort;
    {
        UdpPeer gone;
        // The inner scope closes the socket, so nothing listens on the port afterwards.
        closedPort = gone.Port();
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        ResolveSqlInstancePort("127.0.0.1", "SQLEXPRESS", closedPort, std::chrono::seconds(10));
        FAIL() << "no exception";
    } catch (const core::EOleException& e) {
        EXPECT_NE(e.Message().find("SQLEXPRESS"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("no SQL Server Browser is listening"), std::string::npos) << e.Message();
    }
    // The test expects the failure well before the 10-second timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
