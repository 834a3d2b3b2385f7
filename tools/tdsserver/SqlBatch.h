#pragma once

// The statements the test server understands in an SQL batch, and how it
// answers them. Lexing follows T-SQL's rules for literals, quoted names and
// comments closely enough to report unclosed quotes the way a real server does;
// everything else is recognised by its leading keywords.

#include "TdsWire.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdsserver {

class Database;

//! Per-connection state that statements read and change.
struct Session {
    std::string login;
    std::string database = "master";
    std::string language = "us_english";
    std::string serverName;
    std::uint16_t spid = 51;
    int tranCount = 0;
    Bytes transaction;  //!< current transaction descriptor (8 bytes) or empty
    std::uint64_t nextTransaction = 1;
    //! The server's tables (nullptr: none); statements naming them run on them.
    Database* tables = nullptr;
    //! SET NO_BROWSETABLE ON: a select from a table also describes its base table (TABNAME, COLINFO).
    bool noBrowseTable = false;
    //! How to take back each table change of the open transaction, in the order made.
    std::vector<std::function<void()>> undo;
};

//! What the server provides to statements that touch logins.
struct BatchHost {
    //! Sets `login`'s password if the login exists and, when `oldPassword` is given, it matches.
    std::function<bool(const std::string& login, const std::optional<std::string>& oldPassword,
                       const std::string& newPassword)>
        changePassword;
    //! Whether a successful sp_password reports "Password changed." (15478).
    bool passwordChangedInfo = false;
    //! Non-zero: a permitted password change is refused with this error
    //! (state, text), as a password policy does; nothing is changed.
    std::int32_t refuseChangeNumber = 0;
    std::uint8_t refuseChangeState = 1;
    std::string refuseChangeText;
};

//! A lexical token of T-SQL.
struct SqlToken {
    enum class Kind { Word, QuotedName, String, Number, Variable, Punct };
    Kind kind = Kind::Word;
    std::string text;  //!< identifier as written, literal value (unescaped), number, or the punctuation
    bool national = false;
    std::size_t offset = 0;  //!< byte offset in the batch
};

//! ASCII case-insensitive equality, as T-SQL keywords and the default collation's names compare.
bool EqualsNoCase(std::string_view a, std::string_view b);

//! Statement-level syntax error: reported as 102 and nothing in the batch runs.
struct StatementSyntaxError {
    std::string near;
    std::size_t offset;
};

//! A cursor over the tokens of one statement.
class Tokens {
public:
    explicit Tokens(std::vector<SqlToken> tokens) : m_tokens(std::move(tokens)) {}

    bool AtEnd() const { return m_pos >= m_tokens.size(); }
    const SqlToken* Peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_tokens.size() ? &m_tokens[m_pos + ahead] : nullptr;
    }
    const SqlToken& Next() { return m_tokens.at(m_pos++); }
    bool IsWord(std::string_view word, std::size_t ahead = 0) const {
        const SqlToken* t = Peek(ahead);
        return t && t->kind == SqlToken::Kind::Word && EqualsNoCase(t->text, word);
    }
    bool IsPunct(char c, std::size_t ahead = 0) const {
        const SqlToken* t = Peek(ahead);
        return t && t->kind == SqlToken::Kind::Punct && t->text.size() == 1 && t->text[0] == c;
    }
    bool AcceptWord(std::string_view word) {
        if (!IsWord(word)) return false;
        ++m_pos;
        return true;
    }
    bool AcceptPunct(char c) {
        if (!IsPunct(c)) return false;
        ++m_pos;
        return true;
    }
    [[noreturn]] void Fail() const {
        if (AtEnd()) {
            const SqlToken& last = m_tokens.back();
            throw StatementSyntaxError{last.text, last.offset};
        }
        const SqlToken& t = m_tokens[m_pos];
        throw StatementSyntaxError{t.text, t.offset};
    }
    void ExpectPunct(char c) {
        if (!AcceptPunct(c)) Fail();
    }
    std::size_t Position() const { return m_pos; }
    void Rewind(std::size_t pos) { m_pos = pos; }
    std::vector<SqlToken> Rest() const {
        return {m_tokens.begin() + static_cast<std::ptrdiff_t>(m_pos), m_tokens.end()};
    }
    const SqlToken& First() const { return m_tokens.front(); }

private:
    std::vector<SqlToken> m_tokens;
    std::size_t m_pos = 0;
};

//! A batch-level compile error (the batch does not run).
struct SqlSyntaxError {
    std::int32_t number = 0;
    std::string message;
    std::int32_t line = 1;
    std::string nearText;  //!< for the follow-up "Incorrect syntax near" (105 only)
};

//! Splits T-SQL into tokens; returns the error if a quote or comment is not closed.
std::optional<SqlSyntaxError> LexSql(const std::string& sql, std::vector<SqlToken>& tokens);

//! Runs one batch: writes the reply tokens and returns a short summary of how
//! each statement was handled (comma-separated, e.g. "set,select").
//! `inProcedure`: the batch is the body of an RPC, so its statements end in
//! DONEINPROC and the caller ends the reply (RETURNSTATUS, DONEPROC).
std::string RunBatch(const std::string& sql, Session& session, const BatchHost& host, TokenWriter& out,
                     bool inProcedure = false);

//! Transaction manager requests share the session's transaction state. A
//! rollback takes back the session's table changes.
void BeginTransaction(Session& session, TokenWriter& out);
void EndTransaction(Session& session, TokenWriter& out, bool commit);
//! Takes back the table changes of the open transaction (a rollback, or a
//! client that went away inside it) and ends it.
void UndoChanges(Session& session);

//! Message text and DONE for a batch the server refuses outright.
void RejectBatch(const Session& session, std::int32_t errorNumber, TokenWriter& out);

}  // namespace tdsserver
