/*
 * Runs an in-process TDS test server. A TCP accept loop starts one thread per client, and an
 * optional UDP loop answers SQL Server Browser requests. Each Connection thread rebuilds messages
 * from packets, handles PRELOGIN and LOGIN7, then answers SQL batches, RPCs, transaction-manager
 * requests and attentions. It runs statements through the shared Database and the batch code. All
 * threads share Impl: the account map, the event log with its condition variable, and the stopping
 * flag that every blocking loop checks once per PollSliceMs. Options switches can refuse logins,
 * reject or delay batches, or break replies in chosen ways, and the recorded events can be waited
 * on or rendered as JSON.
 */
#include "TdsServer.h"

#include "RpcParams.h"
#include "SqlBatch.h"
#include "Tables.h"
#include "TdsWire.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <strings.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tdsserver {

namespace {

// Every poll in this file uses this timeout, so after Stop sets the flag a thread blocked on a
// socket notices it at most one slice later; Stop's joins rely on that.
constexpr int PollSliceMs = 100;  // how often blocked threads look at the stop flag
// ReadMessage rejects any packet header whose length exceeds this; LOGIN7 clamps the negotiated
// size to 32767, which stays under it.
constexpr std::size_t MaxPacketSize = 32768;  // largest packet TDS allows to be negotiated
constexpr std::uint32_t ProgVersion = 0x0F0007D0;  // 15.0.2000

// The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values;
// logins and browser instance names are compared in this folded form, so "SA" and "sa" meet the
// same entry.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Fallback server name when Options gives none: the host name cut at its first dot and
// upper-cased, e.g. "db7.lab" becomes "DB7"; "LOCALHOST" if gethostname fails.
std::string HostName() {
    char buffer[256] = {};
    // The buffer starts zeroed and one byte is held back, so the string stays terminated even if
    // gethostname truncates a long name.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return "LOCALHOST";
    std::string name(buffer);
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

//! Thrown inside a connection thread when the server is stopping.
struct Stopping {};

//! Thrown when the peer went away; `detail` says how.
struct PeerGone {
    std::string detail;
};

// Resolves the address (empty means every local address, through AI_PASSIVE with a null node),
// uses only the first result, binds it and for TCP also listens with a backlog of 64. Port 0 asks
// the kernel for a free port, which comes back through boundPort. Every failure throws
// std::runtime_error, closing the socket if one was made.
int BindSocket(const std::string& address, std::uint16_t port, int type, std::uint16_t& boundPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
        rc != 0)
        throw std::runtime_error("cannot resolve bind address '" + address + "': " + gai_strerror(rc));
    // Frees the resolver's list on every exit, including the throws below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    // Only the TCP socket gets SO_REUSEADDR, so a restarted server can bind a port whose old
    // connections are still in TIME_WAIT.
    if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || (type == SOCK_STREAM && listen(fd, 64) != 0)) {
        // The errno text is taken before close, which may overwrite errno.
        const std::string error = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot bind " + address + ":" + service + ": " + error);
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // Reads back the address actually bound; with port 0 this is the only way to learn the chosen
    // port, and the family decides which structure holds it.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

void JsonString(std::string& out, std::string_view s) {
    out.push_back('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

}  // namespace

// ---------------------------------------------------------------- shared server state

struct TdsServer::Impl {
    // Keeps a reference to the owning TdsServer's Options, not a copy, so the Impl must be
    // destroyed no later than that TdsServer.
    explicit Impl(const TdsServer::Options& o) : options(o) {}

    const TdsServer::Options& options;
    std::string serverName;
    // Set once by Stop; the accept, browser and connection loops test it after every poll and
    // unwind.
    std::atomic<bool> stopping{false};
    int listenFd = -1;
    // Stays -1 when the browser is off; BrowserLoop starts and Stop closes it only when it is
    // valid.
    int udpFd = -1;
    std::uint16_t tcpPort = 0;
    std::thread acceptThread;
    std::thread browserThread;

    // A client thread and a flag it shares with AcceptLoop; the thread sets the flag as its very
    // last step, so a thread whose flag is set can be joined without blocking.
    struct Client {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex clientsMutex;
    std::list<Client> clients;
    // Connection ids count up from 1 under clientsMutex; each connection's spid is derived from
    // its id.
    std::uint64_t nextConnection = 1;

    mutable std::mutex accountsMutex;
    // Logins are matched case-insensitively through this lower-case key, passwords exactly.
    std::map<std::string, std::string> passwords;  // key: lower-case login

    mutable std::mutex logMutex;
    mutable std::condition_variable logChanged;
    std::vector<Event> events;
    // Incremented under logMutex, so sequence numbers start at 1 and follow the order of the
    // events vector.
    std::uint64_t sequence = 0;

    // Stamps the sequence number and time, calls the onEvent observer and appends, all while
    // holding logMutex; the observer therefore sees events one at a time in sequence order, and it
    // must not call anything that takes logMutex again (Events, WaitFor, Log), since std::mutex
    // cannot be re-entered.
    void Log(Event event) {
        std::lock_guard lock(logMutex);
        event.sequence = ++sequence;
        event.time = std::chrono::system_clock::now();
        if (options.onEvent) {
            try {
                options.onEvent(event);
            } catch (...) {
                // A failing observer must not take a connection down.
            }
        }
        events.push_back(std::move(event));
        logChanged.notify_all();
    }

    // Unknown login and wrong password both give false; the login name is folded, the password is
    // compared byte for byte.
    bool CheckPassword(const std::string& user, const std::string& password) const {
        std::lock_guard lock(accountsMutex);
        const auto it = passwords.find(Lower(user));
        return it != passwords.end() && it->second == password;
    }

    // Without oldPassword any existing login may be changed; with it, the old value must match
    // exactly. Each success bumps passwordChanges, which connections opened later compare against
    // faultAfterPasswordChanges.
    bool ChangePassword(const std::string& user, const std::optional<std::string>& oldPassword,
                        const std::string& newPassword) {
        std::lock_guard lock(accountsMutex);
        const auto it = passwords.find(Lower(user));
        if (it == passwords.end() || (oldPassword && *oldPassword != it->second)) return false;
        it->second = newPassword;
        ++passwordChanges;
        return true;
    }

    //! Successful password changes so far; decides which connections a fault touches.
    std::atomic<std::size_t> passwordChanges{0};

    //! The tables every connection reads and writes.
    Database database;

    void AcceptLoop();
    void BrowserLoop();
    std::string BrowserAnswer(const std::string& instance) const;
};

// ---------------------------------------------------------------- one client connection

namespace {

// Serves one accepted socket on its own thread and owns the descriptor, closing it when destroyed.
// It moves from an optional PRELOGIN to LOGIN7 to requests, and keeps the session, the negotiated
// version and packet size, and this connection's prepared statements.
class Connection {
public:
    // The spid is 50 plus the id modulo 30000, e.g. ids 1 and 2 get 51 and 52, so it always fits
    // the header's 16 bits. The fault is fixed here, once: with faultAfterPasswordChanges at 1,
    // connections opened before the first successful change get none and later ones get the
    // configured fault.
    Connection(TdsServer::Impl& server, int fd, std::uint64_t id) : m_server(server), m_fd(fd), m_id(id) {
        m_session.serverName = server.serverName;
        m_session.tables = &server.database;
        m_session.spid = static_cast<std::uint16_t>(50 + id % 30000);
        if (server.passwordChanges >= server.options.faultAfterPasswordChanges) m_fault = server.options.fault;
    }
    ~Connection() { close(m_fd); }

    // Turns every way Serve can end into a disconnect reason; only a protocol error also logs its
    // own event. An open transaction is undone before the Disconnect event, which is always this
    // connection's last event.
    void Run() {
        std::string reason = "client closed the connection";
        try {
            Serve();
        } catch (const Stopping&) {
            reason = "server stopping";
        } catch (const PeerGone& gone) {
            reason = gone.detail;
        } catch (const ProtocolError& e) {
            Event ev;
            ev.kind = Event::Kind::ProtocolError;
            ev.connection = m_id;
            ev.detail = e.what();
            m_server.Log(std::move(ev));
            reason = std::string("protocol error: ") + e.what();
        } catch (const std::exception& e) {
            reason = std::string("internal error: ") + e.what();
        }
        // A session that ends inside a transaction loses its changes.
        if (m_session.tranCount > 0) UndoChanges(m_session);
        Event ev;
        ev.kind = Event::Kind::Disconnect;
        ev.connection = m_id;
        ev.detail = reason;
        m_server.Log(std::move(ev));
    }

private:
    // One message rebuilt from its packets: the type comes from the packets, the payloads are
    // concatenated, and ignored is set if any packet carried the ignore bit.
    struct Message {
        std::uint8_t type = 0;
        Bytes data;
        bool ignored = false;
    };

    // Reads exactly n bytes. A clean end of stream before the first byte of a
    // message is a normal close; anywhere else it is a truncated packet.
    void ReadExact(std::uint8_t* buffer, std::size_t n, bool messageStart) {
        std::size_t got = 0;
        while (got < n) {
            // A short poll instead of a blocking recv lets the loop see the stop flag; the flag is
            // checked even when data is ready.
            pollfd p{m_fd, POLLIN, 0};
            const int rc = poll(&p, 1, PollSliceMs);
            if (m_server.stopping) throw Stopping{};
            if (rc < 0 && errno == EINTR) continue;
            // Timeouts and other poll results without data go back to the stop check.
            if (rc <= 0) continue;
            const ssize_t r = recv(m_fd, buffer + got, n - got, 0);
            if (r == 0) {
                if (messageStart && got == 0) throw PeerGone{"client closed the connection"};
                throw ProtocolError("connection closed in the middle of a packet");
            }
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw PeerGone{std::string("connection lost: ") + std::strerror(errno)};
            }
            got += static_cast<std::size_t>(r);
        }
    }

    // Reads packets until one has the end-of-message bit; a peer that closes cleanly before the
    // first header becomes PeerGone, while a close anywhere later is a protocol error.
    Message ReadMessage() {
        Message m;
        bool first = true;
        for (;;) {
            std::uint8_t header[packet::HeaderSize];
            ReadExact(header, sizeof header, first);
            const std::uint8_t type = header[0];
            const std::uint8_t status = header[1];
            // The length is big-endian and counts the header, e.g. bytes 0x10 0x00 give 4096; it
            // must at least cover the header and must not exceed MaxPacketSize.
            const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
            if (length < packet::HeaderSize || length > MaxPacketSize)
                throw ProtocolError("packet length " + std::to_string(length) + " out of range");
            // Every packet of one message must carry the type of the first.
            if (!first && type != m.type) throw ProtocolError("packet type changed inside a message");
            m.type = type;
            const std::size_t payload = length - packet::HeaderSize;
            // The running total is checked before resizing, so an oversized message throws before
            // any memory is grown for it.
            if (m.data.size() + payload > m_server.options.maxMessageBytes)
                throw ProtocolError("message larger than " + std::to_string(m_server.options.maxMessageBytes) +
                                    " bytes");
            const std::size_t at = m.data.size();
            m.data.resize(at + payload);
            if (payload > 0) ReadExact(m.data.data() + at, payload, false);
            first = false;
            // The ignore bit is sticky: one flagged packet marks the whole message.
            if (status & packet::StatusIgnore) m.ignored = true;
            if (status & packet::StatusEom) return m;
        }
    }

    // Only the first Reply sent while a request is being answered goes through the fault, because
    // the flag is cleared before SendFaultyReply runs; PRELOGIN and LOGIN7 replies are never
    // faulted, as the flag is set only after login.
    void Send(std::uint8_t type, const Bytes& payload) {
        if (m_answeringRequest && type == packet::Reply && m_fault != Fault::None) {
            m_answeringRequest = false;
            SendFaultyReply(payload);
            return;
        }
        SendPackets(type, payload, true);
    }

    //! Sends `payload` as packets; the last one ends the message unless `end` is false.
    void SendPackets(std::uint8_t type, const Bytes& payload, bool end) {
        const std::size_t chunk = m_packetSize - packet::HeaderSize;
        std::size_t offset = 0;
        Bytes buffer;
        do {
            const std::size_t n = std::min(chunk, payload.size() - offset);
            const bool last = offset + n == payload.size() && end;
            const std::size_t length = n + packet::HeaderSize;
            buffer.assign({type, static_cast<std::uint8_t>(last ? packet::StatusEom : 0),
                           static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF),
                           static_cast<std::uint8_t>(m_session.spid >> 8),
                           static_cast<std::uint8_t>(m_session.spid & 0xFF), m_packetId++, 0});
            buffer.insert(buffer.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                          payload.begin() + static_cast<std::ptrdiff_t>(offset + n));
            std::size_t sent = 0;
            while (sent < buffer.size()) {
                // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE in the process; the
                // failed send becomes PeerGone instead.
                const ssize_t w = send(m_fd, buffer.data() + sent, buffer.size() - sent, MSG_NOSIGNAL);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    throw PeerGone{std::string("send failed: ") + std::strerror(errno)};
                }
                sent += static_cast<std::size_t>(w);
            }
            offset += n;
        } while (offset < payload.size());
    }

    // Before login it accepts one PRELOGIN and any LOGIN7 (PRELOGIN may be left out); anything
    // else is a protocol error. After login each request is dispatched with m_answeringRequest
    // set. It returns normally only after a failed login, so Run logs the default "client closed
    // the connection" reason then.
    void Serve() {
        // The NeverAnswer fault starts before anything is read, so not even PRELOGIN gets a reply.
        if (m_fault == Fault::NeverAnswer) ReadForever();
        for (;;) {
            Message m = ReadMessage();
            if (m.ignored) continue;  // the client abandoned this message; an attention follows
            if (!m_loggedIn) {
                // A second PRELOGIN falls through to the protocol error below.
                if (m.type == packet::PreLogin && !m_preLoginSeen) {
                    HandlePreLogin(m.data);
                    // The pre-login reply has already gone out when the drop happens.
                    if (m_fault == Fault::DropAfterPreLogin) throw PeerGone{"dropped after pre-login (test switch)"};
                } else if (m.type == packet::Login7) {
                    if (!HandleLogin7(m.data)) return;
                    // The login acknowledgement has been sent and logged before either switch
                    // drops the connection.
                    if (m_server.options.dropAfterLogin || m_fault == Fault::DropAfterLoginAck)
                        throw PeerGone{"dropped after login (test switch)"};
                } else {
                    throw ProtocolError("unexpected packet type " + std::to_string(m.type) + " before login");
                }
                continue;
            }
            m_answeringRequest = true;
            switch (m.type) {
            case packet::SqlBatch:
                HandleBatch(m.data);
                break;
            case packet::Rpc:
                HandleRpc(m.data);
                break;
            case packet::TransactionManager:
                HandleTransaction(m.data);
                break;
            case packet::Attention:
                AnswerAttention();
                break;
            default:
                throw ProtocolError("unexpected packet type " + std::to_string(m.type) + " after login");
            }
            // Cleared after every request so the next one can be faulted again if it is the first
            // reply.
            m_answeringRequest = false;
        }
    }

    // -------------------------------------------------------------- transport faults (test switches)

    using Fault = TdsServer::Options::Fault;

    //! Takes whatever the client sends and never answers, until it goes or the server stops.
    [[noreturn]] void ReadForever() {
        // Reads and discards everything; only the stop flag, the peer's close or a receive error
        // end the loop, each by throwing.
        std::uint8_t sink[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            const int rc = poll(&p, 1, PollSliceMs);
            if (m_server.stopping) throw Stopping{};
            if (rc <= 0) continue;
            const ssize_t r = recv(m_fd, sink, sizeof sink, 0);
            if (r == 0) throw PeerGone{"client closed the connection"};
            if (r < 0 && errno != EINTR && errno != EAGAIN)
                throw PeerGone{std::string("connection lost: ") + std::strerror(errno)};
        }
    }

    //! The reply to a request as the fault wants it; throws PeerGone when the
    //! fault ends the connection after (or instead of) the reply.
    void SendFaultyReply(const Bytes& payload) {
        // Any fault without a case here sends the reply unchanged.
        switch (m_fault) {
        case Fault::DropMidReply: {
            // A packet without its end-of-message bit: the client waits for the rest.
            const Bytes half(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(payload.size() / 2));
            SendPackets(packet::Reply, half, false);
            throw PeerGone{"dropped in the middle of a reply (test switch)"};
        }
        case Fault::MalformedReply: {
            // 0x02 is no token of any TDS version.
            SendPackets(packet::Reply, Bytes{0x02, 0x00, 0x00, 0x00, 0x00}, true);
            return;
        }
        case Fault::TruncatedReply: {
            // Complete as a message, but its last token stops short.
            const Bytes cut(
                payload.begin(),
                payload.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, payload.size() - 3)));
            SendPackets(packet::Reply, cut, true);
            throw PeerGone{"closed after a truncated reply (test switch)"};
        }
        case Fault::FatalError: {
            // The real reply is discarded; a severity 21 error and an error DONE are sent in its
            // place.
            TokenWriter out(m_version);
            out.Message(true, 596, 1, 21, "Cannot continue the execution because the session is in the kill state.",
                        m_server.serverName, "", 1);
            out.Done(token::Done, done::Error, 0, 0);
            SendPackets(packet::Reply, out.Data(), true);
            throw PeerGone{"session ended by a severity 21 error (test switch)"};
        }
        default:
            SendPackets(packet::Reply, payload, true);
            return;
        }
    }

    // -------------------------------------------------------------- PRELOGIN

    void HandlePreLogin(const Bytes& data) {
        // Walks the option table: each entry is a token byte, a big-endian offset and a big-endian
        // length, and 0xFF ends it. Each entry is checked to lie inside the message, but only
        // ENCRYPTION's first byte is kept, for the Login event.
        m_preLoginSeen = true;
        Reader r(data.data(), data.size());
        for (;;) {
            const std::uint8_t option = r.U8();
            if (option == 0xFF) break;
            const std::uint16_t offset = r.U16BE();
            const std::uint16_t length = r.U16BE();
            if (static_cast<std::size_t>(offset) + length > data.size())
                throw ProtocolError("PRELOGIN option " + std::to_string(option) + " points outside the message");
            // m_clientEncryption stays -1 when the client sends no ENCRYPTION option.
            if (option == 0x01 && length >= 1) m_clientEncryption = data[offset];
        }
        // Options: VERSION, ENCRYPTION (not supported: no TLS), INSTOPT, THREADID, MARS.
        struct Option {
            std::uint8_t token;
            Bytes value;
        };
        const std::vector<Option> options = {
            {0x00, {0x0F, 0x00, 0x07, 0xD0, 0x00, 0x00}}, {0x01, {0x02}}, {0x02, {0x00}}, {0x03, {}}, {0x04, {0x00}},
        };
        Bytes out;
        // Values start after 5 header bytes per option plus the 0xFF terminator: with five options
        // VERSION sits at 26 (6 bytes), ENCRYPTION at 32, INSTOPT at 33, THREADID at 34 with
        // length 0, MARS also at 34, 35 bytes in all.
        std::size_t offset = options.size() * 5 + 1;
        for (const Option& o : options) {
            out.insert(
                out.end(),
                {o.token, static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset & 0xFF),
                 static_cast<std::uint8_t>(o.value.size() >> 8), static_cast<std::uint8_t>(o.value.size() & 0xFF)});
            offset += o.value.size();
        }
        out.push_back(0xFF);
        for (const Option& o : options) out.insert(out.end(), o.value.begin(), o.value.end());
        Send(packet::Reply, out);
    }

    // -------------------------------------------------------------- LOGIN7

    static std::uint32_t Negotiate(std::uint32_t client) {
        // Picks the highest listed version not above the client's; the list runs from newest to
        // oldest, so the first match is the answer.
        for (const std::uint32_t v : {tds::V7_4, tds::V7_3B, tds::V7_3A, tds::V7_2, tds::V7_1})
            if (client >= v) return v;
        // A client at 0x71000000 or above that matched none of the list above still gets V7_1;
        // anything lower gets V7_0.
        if (client >= 0x71000000) return tds::V7_1;
        return tds::V7_0;
    }

    // Returns false if the login failed (the reply has been sent; the connection closes).
    bool HandleLogin7(const Bytes& data) {
        Reader head(data.data(), data.size());
        const std::uint32_t length = head.U32();
        // The declared length must fit in the message and reach at least 86, the end of the fixed
        // part read below.
        if (length > data.size() || length < 86)
            throw ProtocolError("LOGIN7 length " + std::to_string(length) + " does not match the message of " +
                                std::to_string(data.size()) + " bytes");
        // The reader is bounded by the declared length, so no field read goes past the record even
        // when the message is longer.
        Reader r(data.data(), length);
        r.Skip(4);
        Event ev;
        ev.kind = Event::Kind::Login;
        ev.connection = m_id;
        ev.clientEncryption = m_clientEncryption;
        ev.clientTdsVersion = r.U32();
        if (ev.clientTdsVersion < tds::V7_0)
            throw ProtocolError("LOGIN7 with unsupported TDS version " + TdsVersionName(ev.clientTdsVersion));
        const std::uint32_t requestedPacketSize = r.U32();
        // After the 4-byte length, version and packet size plus these 12 bytes and the four flag
        // bytes, the 8 skipped bytes end the fixed fields at offset 36, where the offset/length
        // pairs begin.
        r.Skip(12);  // client program version, process id, connection id
        r.U8();  // OptionFlags1
        const std::uint8_t flags2 = r.U8();
        r.U8();  // TypeFlags
        const std::uint8_t flags3 = r.U8();
        r.Skip(8);  // time zone, LCID

        // Offset/length pairs; lengths count UTF-16 units except for SSPI and the extension.
        auto text = [&](std::size_t at) {
            Reader f(data.data(), length);
            f.Seek(at);
            const std::uint16_t offset = f.U16();
            const std::uint16_t chars = f.U16();
            if (chars == 0) return std::string();
            if (static_cast<std::size_t>(offset) + 2u * chars > length || offset < 86)
                throw ProtocolError("LOGIN7 field at " + std::to_string(at) + " points outside the record");
            return std::string(reinterpret_cast<const char*>(data.data() + offset), 2u * chars);
        };
        auto utf8 = [](const std::string& raw) {
            return Utf16LeToUtf8(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
        };
        // Undoes the LOGIN7 password scrambling byte by byte: XOR with 0xA5, then swap the
        // nibbles; e.g. 0xB3 becomes 0x16 and then 0x61, the letter 'a'.
        auto password = [&](std::string raw) {
            for (char& ch : raw) {
                auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ 0xA5);
                ch = static_cast<char>(static_cast<std::uint8_t>((b << 4) | (b >> 4)));
            }
            return utf8(raw);
        };
        // Each pair is read from its fixed offset; the pairs at 56 and 60 are not read as text,
        // and 56 is read further down as the extension pointer.
        ev.hostName = utf8(text(36));
        ev.user = utf8(text(40));
        const std::string pass = password(text(44));
        ev.appName = utf8(text(48));
        ev.serverName = utf8(text(52));
        ev.language = utf8(text(64));
        ev.database = utf8(text(68));

        // Only the SSPI length at offset 80 is used; any SSPI data at all counts as integrated
        // authentication.
        Reader sspi(data.data(), length);
        sspi.Seek(78);
        sspi.U16();
        const std::uint16_t sspiBytes = sspi.U16();
        std::string newPassword;
        // The change-password pair at 86 is read only from clients of TDS 7.2 or later whose
        // record is at least 94 bytes long.
        const bool v72 = ev.clientTdsVersion >= 0x72000000 && length >= 94;
        if (v72) newPassword = password(text(86));
        ev.integratedSecurity = (flags2 & 0x80) != 0 || sspiBytes > 0;

        // Feature extension block (TDS 7.4): validate it, acknowledge nothing.
        const bool extension = (flags3 & 0x10) != 0 && ev.clientTdsVersion >= 0x74000000;
        // The pointer at 56 leads to a 4-byte offset of the feature block. Each feature is an id
        // byte and a 4-byte length followed by its data, until an id of 0xFF; the walk only checks
        // the block's shape.
        if (extension) {
            Reader ext(data.data(), length);
            ext.Seek(56);
            const std::uint16_t at = ext.U16();
            const std::uint16_t size = ext.U16();
            if (size < 4 || static_cast<std::size_t>(at) + size > length)
                throw ProtocolError("LOGIN7 extension pointer outside the record");
            ext.Seek(at);
            ext.Seek(ext.U32());
            for (;;) {
                const std::uint8_t feature = ext.U8();
                if (feature == 0xFF) break;
                ext.Skip(ext.U32());
            }
        }

        const std::uint32_t version = Negotiate(ev.clientTdsVersion);
        // A requested size of 0 means 4096; others are clamped to 512..32767, so 100 becomes 512
        // and 65536 becomes 32767.
        ev.packetSize = requestedPacketSize == 0 ? 4096 : std::clamp<std::uint32_t>(requestedPacketSize, 512, 32767);
        TokenWriter out(version);
        if (ev.integratedSecurity) {
            ev.detail = "integrated authentication is not supported";
            m_server.Log(ev);
            out.Message(true, 18452, 1, 14,
                        "Login failed. The login is from an untrusted domain and cannot be used with Integrated "
                        "authentication.",
                        m_server.serverName, "", 1);
            out.Done(token::Done, done::Error, 0, 0);
            Send(packet::Reply, out.Data());
            return false;
        }
        ev.passwordMatched = m_server.CheckPassword(ev.user, pass);
        if (const auto& refusal = m_server.options.refuseLogin) {
            ev.detail = "refused with error " + std::to_string(refusal->number) + " (test switch)";
            m_server.Log(ev);
            out.Message(true, refusal->number, refusal->state, 14, refusal->text, m_server.serverName, "", 1);
            out.Done(token::Done, done::Error, 0, 0);
            Send(packet::Reply, out.Data());
            return false;
        }
        if (!ev.passwordMatched) {
            ev.detail = "wrong user name or password";
            m_server.Log(ev);
            out.Message(true, 18456, 1, 14, "Login failed for user '" + ev.user + "'.", m_server.serverName, "", 1);
            out.Done(token::Done, done::Error, 0, 0);
            Send(packet::Reply, out.Data());
            return false;
        }

        // The session is set up before the event is logged, so anything watching the log sees a
        // connection that is already logged in.
        ev.success = true;
        ev.tdsVersion = version;
        m_loggedIn = true;
        m_version = version;
        m_session.login = ev.user;
        if (!ev.database.empty()) m_session.database = ev.database;
        m_server.Log(ev);
        // A password change asked for in LOGIN7 runs only after the login succeeded, with the
        // password just checked as the old one; its event follows the Login event.
        if (!newPassword.empty() && m_server.ChangePassword(ev.user, pass, newPassword))
            LogPasswordChange(ev.user, "login7", true);

        // The order a real server uses: database, collation, language, LOGINACK, packet size, DONE.
        out.EnvChange(1, m_session.database, "master");
        out.Message(false, 5701, 2, 0, "Changed database context to '" + m_session.database + "'.", m_server.serverName,
                    "", 1);
        // The collation change is sent only to clients of TDS 7.1 or later.
        if (out.AtLeast71()) out.EnvChangeBinary(7, TokenWriter::Collation(), {});
        out.EnvChange(2, m_session.language, "");
        out.Message(false, 5703, 1, 0, "Changed language setting to " + m_session.language + ".", m_server.serverName,
                    "", 1);
        // The product name a real server gives: drivers report it as the
        // DBMS name (SQL_DBMS_NAME), and clients choose their dialect by it.
        out.LoginAck(version, "Microsoft SQL Server", ProgVersion);
        if (extension) out.FeatureExtAckEmpty();
        // Announces the negotiated size with 4096 as the old value. m_packetSize changes only
        // after this reply is sent, so the login reply itself still goes out in 4096-byte packets.
        out.EnvChange(4, std::to_string(ev.packetSize), "4096");
        out.Done(token::Done, done::Final, 0, 0);
        Send(packet::Reply, out.Data());
        m_packetSize = ev.packetSize;
        return true;
    }

    // -------------------------------------------------------------- requests after login

    // TDS 7.2+ requests start with ALL_HEADERS; returns the offset after them.
    std::size_t SkipAllHeaders(const Bytes& data) const {
        // Clients below TDS 7.2 send no ALL_HEADERS, so the request starts at offset 0.
        if (m_version < 0x72000000) return 0;
        Reader r(data.data(), data.size());
        // The total counts its own 4 bytes; each header's length counts itself and must be at
        // least 6 and end inside the total. E.g. one 18-byte header gives a total of 22, and the
        // request body starts at offset 22.
        const std::uint32_t total = r.U32();
        if (total < 4 || total > data.size())
            throw ProtocolError("ALL_HEADERS length " + std::to_string(total) + " out of range");
        while (r.Position() < total) {
            const std::size_t start = r.Position();
            const std::uint32_t headerLength = r.U32();
            if (headerLength < 6 || start + headerLength > total)
                throw ProtocolError("ALL_HEADERS entry length " + std::to_string(headerLength) + " out of range");
            r.Seek(start + headerLength);
        }
        return total;
    }

    // The login goes into the event's text and the path ("login7", "batch" or "rpc") into its
    // handling.
    void LogPasswordChange(const std::string& login, const std::string& how, bool success) {
        Event ev;
        ev.kind = Event::Kind::PasswordChange;
        ev.connection = m_id;
        ev.text = login;
        ev.handling = how;
        ev.success = success;
        m_server.Log(std::move(ev));
    }

    // While a test asks for a slow batch, watch for the client's attention.
    bool CancelledDuringDelay() {
        // The batch has already run, and its result is held back for batchDelay. Any message
        // arriving meanwhile must be an attention, which is answered, and the batch's own reply is
        // then never sent, though its changes stay made.
        const auto delay = m_server.options.batchDelay;
        if (delay.count() <= 0) return false;
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, PollSliceMs) > 0) {
                const Message m = ReadMessage();
                if (m.type != packet::Attention) throw ProtocolError("new request while a batch was running");
                AnswerAttention();
                return true;
            }
            if (m_server.stopping) throw Stopping{};
        }
        return false;
    }

    //! What a statement may do to logins, in a batch or through
    //! sp_executesql; every change it tries is added to `changes`.
    BatchHost PasswordHost(std::vector<std::pair<std::string, bool>>& changes) {
        // The callback keeps a reference to `changes`, so the host must not outlive that vector;
        // callers keep both local to the one request.
        BatchHost host;
        host.changePassword = [this, &changes](const std::string& login, const std::optional<std::string>& old,
                                               const std::string& fresh) {
            const bool ok = m_server.ChangePassword(login, old, fresh);
            changes.emplace_back(login, ok);
            return ok;
        };
        host.passwordChangedInfo = m_server.options.passwordChangedInfo;
        if (const auto& refusal = m_server.options.refusePasswordChange) {
            host.refuseChangeNumber = refusal->number;
            host.refuseChangeState = refusal->state;
            host.refuseChangeText = refusal->text;
        }
        return host;
    }

    void HandleBatch(const Bytes& data) {
        const std::size_t start = SkipAllHeaders(data);
        // The batch text is UTF-16LE, so a valid one always has an even number of bytes.
        if ((data.size() - start) % 2 != 0) throw ProtocolError("SQL batch text has an odd number of bytes");
        Event ev;
        ev.kind = Event::Kind::Batch;
        ev.connection = m_id;
        ev.text = Utf16LeToUtf8(data.data() + start, data.size() - start);

        TokenWriter out(m_version);
        std::vector<std::pair<std::string, bool>> changes;
        if (m_server.options.rejectBatchesWithError != 0) {
            RejectBatch(m_session, m_server.options.rejectBatchesWithError, out);
            ev.handling = "rejected";
        } else {
            ev.handling = RunBatch(ev.text, m_session, PasswordHost(changes), out);
        }
        // The Batch event and one PasswordChange event per attempted change are logged before the
        // delay, so they exist even when the reply is cancelled.
        m_server.Log(ev);
        for (const auto& [login, ok] : changes) LogPasswordChange(login, "batch", ok);
        if (CancelledDuringDelay()) return;
        Send(packet::Reply, out.Data());
    }

    //! The procedures of RPC requests sent by id (MS-TDS ProcID).
    static std::string ProcedureName(std::uint16_t id) {
        // Any unlisted id still gets a name for the log, and such a name matches none of the
        // procedures HandleRpc knows, so it ends in error 2812.
        switch (id) {
        case 10:
            return "sp_executesql";
        case 11:
            return "sp_prepare";
        case 12:
            return "sp_execute";
        case 13:
            return "sp_prepexec";
        case 15:
            return "sp_unprepare";
        default:
            return "procedure id " + std::to_string(id);
        }
    }

    static bool IsProcedure(const std::string& name, const char* procedure) {
        return strcasecmp(name.c_str(), procedure) == 0;
    }

    //! The value of the named parameter (case-insensitive), "" when not sent or NULL.
    static std::string Argument(const std::vector<RpcParam>& params, const char* name) {
        // The first parameter with a matching name wins; a missing parameter gives "", the same as
        // one sent as NULL.
        for (const RpcParam& p : params)
            if (strcasecmp(p.name.c_str(), name) == 0) return p.text;
        return {};
    }

    // The name is either 0xFFFF followed by a procedure id, or a length in UTF-16 units followed
    // by the name. Every known branch reads the 2-byte option flags before the parameters.
    void HandleRpc(const Bytes& data) {
        Reader r(data.data(), data.size());
        r.Seek(SkipAllHeaders(data));
        const std::uint16_t nameLength = r.U16();
        std::string name;
        if (nameLength == 0xFFFF)
            name = ProcedureName(r.U16());
        else
            name = Utf16LeToUtf8(r.Take(2u * nameLength), 2u * nameLength);
        Event ev;
        ev.kind = Event::Kind::Rpc;
        ev.connection = m_id;
        ev.text = name;
        TokenWriter out(m_version);
        std::vector<std::pair<std::string, bool>> changes;
        // The first parameter is the statement text, logged as the event's statement.
        // BindExecuteSql substitutes the values, and a failure to bind answers error 8178 with an
        // error DONEPROC.
        if (IsProcedure(name, "sp_executesql")) {
            // A parameterised statement: run it as a batch with the values in place.
            r.U16();  // option flags
            std::string error;
            const std::vector<RpcParam> params = ReadRpcParams(r);
            if (!params.empty()) ev.statement = params[0].text;
            const auto sql = BindExecuteSql(params, error);
            if (sql) {
                ev.detail = *sql;
                ev.handling = RunBatch(*sql, m_session, PasswordHost(changes), out);
            } else {
                ev.detail = error;
                ev.handling = "error";
                out.Message(true, 8178, 1, 16, error, m_server.serverName, "", 1);
                out.Done(token::DoneProc, done::Error, 0xE0, 0);
            }
        } else if (IsProcedure(name, "sp_prepexec") || IsProcedure(name, "sp_prepare") ||
                   IsProcedure(name, "sp_execute") || IsProcedure(name, "sp_unprepare")) {
            r.U16();
            RunPrepared(name, ReadRpcParams(r), ev, out, changes);
        } else if (IsProcedure(name, "sp_pkeys") || IsProcedure(name, "sp_statistics") ||
                   IsProcedure(name, "sp_columns")) {
            r.U16();
            const std::vector<RpcParam> params = ReadRpcParams(r);
            const std::string table = Argument(params, "@table_name");
            TableResult result;
            if (IsProcedure(name, "sp_pkeys"))
                result = m_server.database.PrimaryKeys(table);
            else if (IsProcedure(name, "sp_statistics"))
                result = m_server.database.Statistics(table, Argument(params, "@is_unique") == "Y");
            else
                result = m_server.database.ColumnsOf(table, Argument(params, "@column_name"));
            ev.detail = "table " + table;
            ev.handling = result.kind;
            out.ColMetadata(result.columns);
            for (const auto& row : result.rows) out.Row(result.columns, row);
            out.Done(token::DoneInProc, done::Count | done::More, result.curCmd, result.rows.size());
            out.ReturnStatus(0);
            out.Done(token::DoneProc, done::Final, 0xE0, 0);
        } else {
            ev.handling = "unsupported";
            // Unknown procedures get error 2812 and an error DONEPROC; nothing else is read from
            // the request.
            out.Message(true, 2812, 62, 16, "Could not find stored procedure '" + name + "'.", m_server.serverName, "",
                        1);
            out.Done(token::DoneProc, done::Error, 0xE0, 0);
        }
        m_server.Log(ev);
        for (const auto& [login, ok] : changes) LogPasswordChange(login, "rpc", ok);
        Send(packet::Reply, out.Data());
    }

    //! sp_prepare and sp_prepexec keep a statement under a handle (returned
    //! as their first, output parameter), sp_execute runs it again with new
    //! values, sp_unprepare forgets it. A statement runs as sp_executesql's
    //! does, its replies inside the procedure's.
    void RunPrepared(const std::string& name, const std::vector<RpcParam>& params, Event& ev, TokenWriter& out,
                     std::vector<std::pair<std::string, bool>>& changes) {
        // The handle must be a whole decimal int32 literal: "12" gives 12, while "12x" or an empty
        // literal give nothing.
        auto handleOf = [&](const RpcParam& p) -> std::optional<std::int32_t> {
            std::int32_t v = 0;
            const auto [end, ec] = std::from_chars(p.literal.data(), p.literal.data() + p.literal.size(), v);
            if (ec != std::errc() || end != p.literal.data() + p.literal.size()) return std::nullopt;
            return v;
        };
        // Sends the error, return status 1 and an error DONEPROC, naming the procedure in the
        // message; callers return right after it.
        auto fail = [&](std::int32_t number, const std::string& text) {
            ev.handling = "error";
            ev.detail = text;
            out.Message(true, number, 1, 16, text, m_server.serverName, name, 1);
            out.ReturnStatus(1);
            out.Done(token::DoneProc, done::Error, 0xE0, 0);
        };
        const bool prepares = IsProcedure(name, "sp_prepare") || IsProcedure(name, "sp_prepexec");
        std::optional<std::int32_t> handle;
        const PreparedStatement* prepared = nullptr;
        std::vector<RpcParam> values;
        if (prepares) {
            // For sp_prepare and sp_prepexec the parameters are the output handle, the declaration
            // and the statement, then (for sp_prepexec only) the values.
            if (params.size() < 3 || params[2].text.empty())
                return fail(8178,
                            "Procedure or function '" + name + "' expects parameter '@stmt', which was not supplied.");
            // Handles count up from 1 separately in each connection, so a handle from one
            // connection means nothing in another.
            handle = m_nextHandle++;
            // Assigning through the map replaces any older entry with this handle; the pointer
            // stays valid because std::map does not move its elements.
            prepared = &(m_prepared[*handle] = PreparedStatement{params[1].text, params[2].text});
            // sp_prepare's fourth parameter is its options, not a value.
            if (IsProcedure(name, "sp_prepexec")) values.assign(params.begin() + 3, params.end());
        } else {
            // For sp_execute and sp_unprepare the first parameter is the handle and, for
            // sp_execute, the rest are values.
            if (params.empty() || !(handle = handleOf(params[0])))
                return fail(
                    8178, "Procedure or function '" + name + "' expects parameter '@handle', which was not supplied.");
            const auto it = m_prepared.find(*handle);
            if (it == m_prepared.end())
                return fail(8179, "Could not find prepared statement with handle " + std::to_string(*handle) + ".");
            if (IsProcedure(name, "sp_unprepare")) {
                m_prepared.erase(it);
                ev.handling = "unprepared";
                out.ReturnStatus(0);
                out.Done(token::DoneProc, done::Final, 0xE0, 0);
                return;
            }
            prepared = &it->second;
            values.assign(params.begin() + 1, params.end());
        }
        ev.statement = prepared->statement;
        ev.handling = "prepared";
        // sp_prepare only stores the statement; sp_prepexec and sp_execute bind the values into it
        // and run it with replies placed inside the procedure's.
        if (!IsProcedure(name, "sp_prepare")) {
            std::string error;
            const auto sql = BindStatement(prepared->statement, prepared->declaration, values, error);
            if (!sql) return fail(8178, error);
            ev.detail = *sql;
            ev.handling = RunBatch(*sql, m_session, PasswordHost(changes), out, true);
        }
        // Return status, then (for the preparing calls) the handle as output parameter, then the
        // final DONEPROC, in that order.
        out.ReturnStatus(0);
        if (prepares) {
            Column column;
            column.name = "@handle";
            out.ReturnValue(0, "@handle", column, static_cast<std::int64_t>(*handle));
        }
        out.Done(token::DoneProc, done::Final, 0xE0, 0);
    }

    void HandleTransaction(const Bytes& data) {
        Reader r(data.data(), data.size());
        r.Seek(SkipAllHeaders(data));
        // The request type follows ALL_HEADERS: 5 begins, 7 commits, 8 rolls back, 9 saves, and
        // any other is answered with error 8509.
        const std::uint16_t request = r.U16();
        Event ev;
        ev.kind = Event::Kind::Transaction;
        ev.connection = m_id;
        TokenWriter out(m_version);
        auto skipName = [&]() {
            // The name's length byte counts UTF-16 units, so the skip is twice that.
            if (r.Remaining() > 0) r.Skip(2u * r.U8());
        };
        switch (request) {
        case 5:  // TM_BEGIN_XACT: isolation level, name
            ev.text = "begin";
            BeginTransaction(m_session, out);
            break;
        case 7:  // TM_COMMIT_XACT: name, flag, [isolation level, name]
        case 8: {  // TM_ROLLBACK_XACT
            ev.text = request == 7 ? "commit" : "rollback";
            skipName();
            // Bit 0 of the flag byte asks for a new transaction right after the commit or
            // rollback; it is honoured even when there was nothing to end.
            const bool beginAgain = r.Remaining() > 0 && (r.U8() & 0x01) != 0;
            if (m_session.tranCount == 0) {
                out.Message(true, request == 7 ? 3902 : 3903, 1, 16,
                            request == 7 ? "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."
                                         : "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                            m_server.serverName, "", 1);
            } else {
                EndTransaction(m_session, out, request == 7);
            }
            if (beginAgain) {
                ev.text += "+begin";
                BeginTransaction(m_session, out);
            }
            break;
        }
        case 9:  // TM_SAVE_XACT
            // A save point is only logged; the session does not change.
            ev.text = "save";
            break;
        default:
            ev.text = "request " + std::to_string(request);
            out.Message(true, 8509, 1, 16, "Distributed transactions are not supported by the test server.",
                        m_server.serverName, "", 1);
            break;
        }
        m_server.Log(ev);
        // The DONE is marked as an error only when the first token written is an error token.
        const bool failed = out.Data().size() > 0 && out.Data()[0] == token::Error;
        out.Done(token::Done, failed ? done::Error : done::Final, 0, 0);
        Send(packet::Reply, out.Data());
    }

    void AnswerAttention() {
        Event ev;
        ev.kind = Event::Kind::Attention;
        ev.connection = m_id;
        m_server.Log(std::move(ev));
        // Before login m_version is still 0, so the TDS 7.4 writer is used for the
        // acknowledgement.
        TokenWriter out(m_version ? m_version : tds::V7_4);
        out.Done(token::Done, done::Attention, 0, 0);
        Send(packet::Reply, out.Data());
    }

    TdsServer::Impl& m_server;
    int m_fd;
    std::uint64_t m_id;
    Session m_session;
    // Stays 0 until a login succeeds; AnswerAttention tests for that.
    std::uint32_t m_version = 0;
    // The packet size for SendPackets; it stays 4096 until the login reply has been sent.
    std::size_t m_packetSize = 4096;
    // A uint8 numbers the packets, so the number wraps from 255 to 0.
    std::uint8_t m_packetId = 1;
    bool m_preLoginSeen = false;
    bool m_loggedIn = false;
    int m_clientEncryption = -1;
    Fault m_fault = Fault::None;
    // Set by Serve only after login, so pre-login and login replies are never faulted.
    bool m_answeringRequest = false;  //!< a request's reply is due: request faults apply

    struct PreparedStatement {
        // The parameter declaration text, stored alongside the statement and bound together with
        // it on each execution.
        std::string declaration;
        std::string statement;
    };
    std::map<std::int32_t, PreparedStatement> m_prepared;
    std::int32_t m_nextHandle = 1;
};

}  // namespace

// ---------------------------------------------------------------- accept and browser loops

void TdsServer::Impl::AcceptLoop() {
    // Each pass waits up to one poll slice, reaps finished client threads, and then accepts at
    // most one connection.
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        const int rc = poll(&p, 1, PollSliceMs);
        {
            // Join finished client threads so a long run does not pile them up.
            std::lock_guard lock(clientsMutex);
            for (auto it = clients.begin(); it != clients.end();) {
                if (*it->finished) {
                    it->thread.join();
                    it = clients.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (rc <= 0 || stopping) continue;
        // A failed accept is ignored and the loop carries on.
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        // TCP_NODELAY sends small replies at once instead of holding them back to merge with later
        // data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(clientsMutex);
        const std::uint64_t id = nextConnection++;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        clients.push_back({std::thread([this, fd, id, finished] {
                               // The temporary Connection is destroyed, closing its socket, before
                               // the flag is set, so a reaped thread has released everything.
                               Connection(*this, fd, id).Run();
                               *finished = true;
                           }),
                           finished});
    }
}

// The instance name is cut at its first ';' so it cannot add fields; the caller appends the port
// and ";;", e.g. "ServerName;DB7;InstanceName;MAIN;IsClustered;No;Version;15.0.2000.5;tcp;1433;;".
std::string TdsServer::Impl::BrowserAnswer(const std::string& instance) const {
    return "ServerName;" + serverName + ";InstanceName;" + instance.substr(0, instance.find(';')) +
        ";IsClustered;No;Version;15.0.2000.5;tcp;";
}

// A one-byte request of 0x02 or 0x03 lists every instance; 0x04 followed by a name asks for one
// instance, matched case-insensitively. Each request is logged, and only a non-empty answer is
// sent back, to the sender's address.
void TdsServer::Impl::BrowserLoop() {
    std::uint8_t buffer[2048];
    while (!stopping) {
        pollfd p{udpFd, POLLIN, 0};
        if (poll(&p, 1, PollSliceMs) <= 0) continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(udpFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) continue;
        Event ev;
        ev.kind = Event::Kind::Browser;
        std::string data;
        const std::uint8_t request = buffer[0];
        auto entry = [&](const std::string& name, std::uint16_t port) {
            return BrowserAnswer(name) + std::to_string(port) + ";;";
        };
        // A 0x02 or 0x03 request that carries any extra bytes is treated as unknown and not
        // answered.
        if ((request == 0x02 || request == 0x03) && n == 1) {
            ev.handling = request == 0x02 ? "CLNT_BCAST_EX" : "CLNT_UCAST_EX";
            data = entry(options.instanceName, tcpPort);
            for (const BrowserInstance& extra : options.extraInstances) data += entry(extra.name, extra.port);
        } else if (request == 0x04 && n > 1) {
            ev.handling = "CLNT_UCAST_INST";
            // The name is NUL-terminated and at most 32 bytes; be lenient about a missing NUL.
            const auto* name = reinterpret_cast<const char*>(buffer + 1);
            ev.text.assign(name, strnlen(name, static_cast<std::size_t>(n - 1)));
            if (Lower(ev.text) == Lower(options.instanceName)) {
                data = entry(options.instanceName, tcpPort);
            } else {
                for (const BrowserInstance& extra : options.extraInstances)
                    if (Lower(ev.text) == Lower(extra.name)) data = entry(extra.name, extra.port);
            }
        } else {
            ev.handling = "request " + std::to_string(request);
        }
        // The length field that follows has 16 bits, so longer data is cut to fit it.
        if (data.size() > 0xFFFF) data.resize(0xFFFF);
        ev.success = !data.empty();
        ev.detail = ev.success ? "answered" : "not answered";
        Log(ev);
        if (data.empty()) continue;  // a real browser stays silent about what it does not know
        std::string reply;
        reply.push_back(0x05);
        // The length goes out little-endian: 300 bytes give 0x2C then 0x01.
        reply.push_back(static_cast<char>(data.size() & 0xFF));
        reply.push_back(static_cast<char>(data.size() >> 8));
        reply += data;
        sendto(udpFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

// ---------------------------------------------------------------- TdsServer

TdsServer::Options::Refusal TdsServer::StandardRefusal(std::int32_t number, const std::string& login) {
    // Only the numbers listed here have a text; 18456 gets state 8 and all others state 1, and any
    // other number throws std::invalid_argument.
    const std::string user = "'" + login + "'";
    const std::string policy =
        "Password validation failed. The password does not meet the operating system policy "
        "requirements because ";
    switch (number) {
    case 18456:
        return {number, 8, "Login failed for user " + user + "."};
    case 18452:
        return {number, 1,
                "Login failed. The login is from an untrusted domain and cannot be used with Integrated "
                "authentication."};
    case 18470:
        return {number, 1, "Login failed for user " + user + ". Reason: The account is disabled."};
    case 18486:
        return {number, 1,
                "Login failed for user " + user +
                    " because the account is currently locked out. The system administrator can unlock it."};
    case 18487:
        return {number, 1, "Login failed for user " + user + ". Reason: The password of the account has expired."};
    case 18488:
        return {number, 1, "Login failed for user " + user + ". Reason: The password of the account must be changed."};
    case 15114:
        return {number, 1, "Password validation failed. The password for user " + user + " is too recent to change."};
    case 15115:
        return {number, 1, policy + "it is too short."};
    case 15116:
        return {number, 1, policy + "it is too long."};
    case 15117:
        return {number, 1, policy + "it is not complex enough."};
    case 15118:
        return {number, 1,
                "Password validation failed. The password does not meet Windows policy requirements because it is "
                "not complex enough."};
    case 15119:
        return {number, 1, policy + "it failed the password filter check."};
    default:
        break;
    }
    throw std::invalid_argument("no standard text for error " + std::to_string(number));
}

TdsServer::TdsServer(Options options) : m_options(std::move(options)) {}

TdsServer::~TdsServer() { Stop(); }

void TdsServer::Start() {
    // Start works once per object: Stop keeps m_impl, so Start after Stop throws too.
    if (m_impl) throw std::logic_error("TdsServer already started");
    auto impl = std::make_unique<Impl>(m_options);
    impl->serverName = m_options.serverName.empty() ? HostName() : m_options.serverName;
    // "sa" is seeded first, so a users entry whose name folds to "sa" replaces saPassword.
    impl->passwords[Lower("sa")] = m_options.saPassword;
    for (const auto& [user, password] : m_options.users) impl->passwords[Lower(user)] = password;
    impl->listenFd = BindSocket(m_options.bindAddress, m_options.port, SOCK_STREAM, m_port);
    impl->tcpPort = m_port;
    if (m_options.browser) {
        try {
            impl->udpFd = BindSocket(m_options.bindAddress, m_options.browserPort, SOCK_DGRAM, m_browserPort);
        } catch (...) {
            // If the browser port cannot be bound, the listening socket is closed and the Impl
            // dropped, leaving the object unstarted.
            close(impl->listenFd);
            throw;
        }
    }
    // The threads keep a raw pointer; moving the unique_ptr into m_impl does not move the Impl
    // itself, so the pointer stays valid.
    Impl* raw = impl.get();
    impl->acceptThread = std::thread([raw] { raw->AcceptLoop(); });
    if (impl->udpFd >= 0) impl->browserThread = std::thread([raw] { raw->BrowserLoop(); });
    m_impl = std::move(impl);
}

void TdsServer::Stop() {
    // The exchange lets only the first call stop the server; later calls, and calls before Start,
    // return at once.
    if (!m_impl || m_impl->stopping.exchange(true)) return;
    // The accept thread is joined first, so no client is added once the list has been taken below.
    if (m_impl->acceptThread.joinable()) m_impl->acceptThread.join();
    if (m_impl->browserThread.joinable()) m_impl->browserThread.join();
    std::list<Impl::Client> clients;
    {
        std::lock_guard lock(m_impl->clientsMutex);
        clients.swap(m_impl->clients);
    }
    // The joins run outside clientsMutex; every client thread sees the flag within a poll slice,
    // undoes its open transaction and logs its disconnect.
    for (Impl::Client& c : clients) c.thread.join();
    close(m_impl->listenFd);
    if (m_impl->udpFd >= 0) close(m_impl->udpFd);
}

// Gives nothing before Start or for an unknown login.
std::optional<std::string> TdsServer::Password(const std::string& user) const {
    if (!m_impl) return std::nullopt;
    std::lock_guard lock(m_impl->accountsMutex);
    const auto it = m_impl->passwords.find(Lower(user));
    if (it == m_impl->passwords.end()) return std::nullopt;
    return it->second;
}

void TdsServer::SetPassword(const std::string& user, const std::string& password) {
    // Before Start the value goes into the options Start seeds from: any case of "sa" sets
    // saPassword, and other names keep their case until Start folds them.
    if (!m_impl) {
        if (Lower(user) == "sa")
            m_options.saPassword = password;
        else
            m_options.users[user] = password;
        return;
    }
    std::lock_guard lock(m_impl->accountsMutex);
    m_impl->passwords[Lower(user)] = password;
}

// Reads go through the Database, which does its own locking.
std::vector<std::vector<Value>> TdsServer::TableRows(const std::string& table) const {
    if (!m_impl) return {};
    return m_impl->database.Rows(table);
}

std::vector<Event> TdsServer::Events() const {
    if (!m_impl) return {};
    std::lock_guard lock(m_impl->logMutex);
    return m_impl->events;
}

std::size_t TdsServer::EventCount() const {
    if (!m_impl) return 0;
    std::lock_guard lock(m_impl->logMutex);
    return m_impl->events.size();
}

void TdsServer::ClearEvents() {
    if (!m_impl) return;
    std::lock_guard lock(m_impl->logMutex);
    m_impl->events.clear();
}

bool TdsServer::WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) const {
    // ClearEvents empties the log, so the count is measured from the last clear.
    return WaitFor([count](const std::vector<Event>& events) { return events.size() >= count; }, timeout);
}

bool TdsServer::WaitFor(const std::function<bool(const std::vector<Event>&)>& predicate,
                        std::chrono::milliseconds timeout) const {
    if (!m_impl) return false;
    std::unique_lock lock(m_impl->logMutex);
    // The predicate runs under logMutex, at once and after each new event; it gets the log itself
    // and must not call Events or anything else that takes the lock. The result is the predicate's
    // value when the wait ends.
    return m_impl->logChanged.wait_for(lock, timeout, [&] { return predicate(m_impl->events); });
}

// ---------------------------------------------------------------- event formatting

const char* KindName(Event::Kind kind) {
    // Every kind has a case; "unknown" is only reached by a value outside the enumeration.
    switch (kind) {
    case Event::Kind::Login:
        return "login";
    case Event::Kind::Batch:
        return "batch";
    case Event::Kind::PasswordChange:
        return "password_change";
    case Event::Kind::Attention:
        return "attention";
    case Event::Kind::Rpc:
        return "rpc";
    case Event::Kind::Transaction:
        return "transaction";
    case Event::Kind::ProtocolError:
        return "protocol_error";
    case Event::Kind::Disconnect:
        return "disconnect";
    case Event::Kind::Browser:
        return "browser";
    }
    return "unknown";
}

std::string TdsVersionName(std::uint32_t version) {
    // Unlisted values print as eight hex digits, e.g. "0x00000001".
    switch (version) {
    case tds::V7_0:
        return "7.0";
    case 0x71000000:
        return "7.1";
    case tds::V7_1:
        return "7.1";
    case tds::V7_2:
        return "7.2";
    case tds::V7_3A:
        return "7.3A";
    case tds::V7_3B:
        return "7.3B";
    case tds::V7_4:
        return "7.4";
    default: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%08X", version);
        return buffer;
    }
    }
}

// Renders one event as a single-line JSON object: seq, time (UTC to the millisecond), kind and
// conn first, then the fields of its kind, and detail last when it is set.
std::string ToJson(const Event& e) {
    std::string out = "{\"seq\":" + std::to_string(e.sequence);
    auto field = [&](const char* name, std::string_view value) {
        out += ",\"";
        out += name;
        out += "\":";
        JsonString(out, value);
    };
    auto number = [&](const char* name, long long value) {
        out += ",\"";
        out += name;
        out += "\":" + std::to_string(value);
    };
    auto boolean = [&](const char* name, bool value) {
        out += ",\"";
        out += name;
        out += value ? "\":true" : "\":false";
    };
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count();
    // The milliseconds split into whole seconds for gmtime_r and a remainder for the fraction,
    // e.g. 1234 ms past a second prints ".234".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    field("time", stamp);
    field("kind", KindName(e.kind));
    number("conn", static_cast<long long>(e.connection));
    switch (e.kind) {
    case Event::Kind::Login:
        field("user", e.user);
        field("server_name", e.serverName);
        field("database", e.database);
        field("app", e.appName);
        field("host", e.hostName);
        field("language", e.language);
        field("client_tds_version", TdsVersionName(e.clientTdsVersion));
        // A login that failed before negotiation has tdsVersion 0 and prints an empty string.
        field("tds_version", e.tdsVersion ? TdsVersionName(e.tdsVersion) : "");
        number("packet_size", e.packetSize);
        number("encryption", e.clientEncryption);
        boolean("integrated", e.integratedSecurity);
        boolean("password_matched", e.passwordMatched);
        boolean("success", e.success);
        break;
    case Event::Kind::PasswordChange:
        field("login", e.text);
        field("handling", e.handling);
        boolean("success", e.success);
        break;
    case Event::Kind::Browser:
        field("request", e.handling);
        field("instance", e.text);
        boolean("success", e.success);
        break;
    default:
        // The other kinds leave out text, handling and statement when they are empty.
        if (!e.text.empty()) field("text", e.text);
        if (!e.handling.empty()) field("handling", e.handling);
        if (!e.statement.empty()) field("statement", e.statement);
        break;
    }
    if (!e.detail.empty()) field("detail", e.detail);
    out += "}";
    return out;
}

}  // namespace tdsserver
