/*
 * Runs a SQL batch for the test server: LexSql turns the text into tokens, RunBatch cuts them at
 * semicolons, ParseStatement turns each piece into a Statement, and Execute writes each
 * statement's reply through a Reply. Only a fixed set of shapes is recognised (statements on the
 * session's tables, SET NO_BROWSETABLE, USE, sp_password, ALTER LOGIN, constant SELECT lists,
 * BEGIN/COMMIT/ROLLBACK, IF @@TRANCOUNT > 0, PRINT, RAISERROR); anything else gets a bare DONE.
 * The whole batch is parsed before the first statement runs, so a syntax error anywhere means
 * nothing executes. The Session carries the database, transaction depth, undo actions and browse
 * flag from statement to statement, and Reply holds back each DONE so the batch's last one goes
 * out without DONE_MORE.
 */
#include "SqlBatch.h"

#include "Tables.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace tdsserver {

namespace {

// Used as the curCmd of DONE tokens: CmdSelect for constant SELECT replies, CmdExecute for
// sp_password replies.
constexpr std::uint16_t CmdSelect = 0xC1;
constexpr std::uint16_t CmdExecute = 0xE0;

// Returned as an NVarChar item for SELECT @@VERSION.
const char* const VersionText = "TDS test server 15.0.2000.5 (X64)\n\tTest build\n\tCopyright (C) the project authors";

// Bytes at or above 0x80 count as word characters, so a UTF-8 name lexes as one Word; '#' also
// starts a word, so #t is one token.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }

// Adds digits, '@' and '$' to the start set; LexSql also uses it after '@', so "@P1" and "@@spid"
// each lex as one Variable.
bool IsWordPart(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '#' || c == '@' || c == '$' || c >= 0x80;
}

// 1-based line of `offset`, counted as newlines before it: offset 0 gives 1, and offset 2 in
// "a\nb" gives 2. `offset` must not exceed sql.size().
std::int32_t LineAt(const std::string& sql, std::size_t offset) {
    return 1 +
        static_cast<std::int32_t>(std::count(sql.begin(), sql.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Counts UTF-16 code units, so a character outside the BMP counts as 2 toward an nvarchar column's
// size.
std::size_t Utf16Length(std::string_view utf8) { return Utf8ToUtf16(utf8).size(); }

// Reads a literal closed by `close`, where a doubled `close` stands for one.
// Returns false if the input ends first; `value` then holds the rest of the input.
bool ReadDelimited(const std::string& sql, std::size_t& i, char close, std::string& value) {
    // `i` starts just after the opening delimiter and, on success, ends just past the closing one.
    value.clear();
    while (i < sql.size()) {
        if (sql[i] == close) {
            // A doubled delimiter is kept once: after the opening quote of 'it''s', value becomes
            // "it's".
            if (i + 1 < sql.size() && sql[i + 1] == close) {
                value.push_back(close);
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        value.push_back(sql[i++]);
    }
    return false;
}

// ---------------------------------------------------------------- statements

struct SelectItem {
    // Describes the one-row column (type, maxChars, alias); `value` is that row's cell.
    Column column;
    Value value;
};

//! One parsed statement; `kind` names its handling in the event log.
struct Statement {
    // Execute dispatches on this string and RunBatch joins it into the batch summary; "error 8144"
    // and "error 8145" carry an sp_password argument error found while parsing.
    std::string kind;
    // Byte offset of the statement's first token; LineAt turns it into the line number reported in
    // messages.
    std::size_t offset = 0;
    // sp_password / ALTER LOGIN
    std::optional<std::string> oldPassword;
    // nullopt both when the argument is absent and when it is given as NULL.
    std::optional<std::string> newPassword;
    // nullopt means the session's own login; Execute falls back to session.login.
    std::optional<std::string> loginName;
    bool procedure = false;  //!< answered like a procedure call (RETURNSTATUS + DONEPROC)
    // SELECT
    std::vector<SelectItem> select;
    // USE, PRINT, RAISERROR
    std::string text;
    // Clamped while parsing to 0..25, with state to 0..255, so Execute's uint8 casts keep the
    // value.
    std::int32_t severity = 0;
    std::int32_t state = 1;
    // IF @@TRANCOUNT > 0 <statement>
    std::vector<Statement> nested;
    // Set only for INSERT, UPDATE, DELETE or MERGE not claimed by the table hook; the DONE then
    // carries the count bit with 0 rows.
    std::uint16_t doneCount = 0;  //!< done::Count when a row count is reported
    // A statement on one of the server's tables
    std::shared_ptr<const TableStatement> table;
    // SET NO_BROWSETABLE ON / OFF
    std::optional<bool> browse;
};

// Value of a literal usable as a procedure argument: strings, bare words, numbers.
std::optional<std::string> ArgumentValue(Tokens& t) {
    // NULL (a bare word, any case) gives nullopt; any token other than a string, word, quoted name
    // or number is stepped back over before Fail.
    if (t.AtEnd()) t.Fail();
    const SqlToken& tok = t.Next();
    switch (tok.kind) {
    case SqlToken::Kind::String:
    case SqlToken::Kind::Word:
    case SqlToken::Kind::QuotedName:
    case SqlToken::Kind::Number:
        if (tok.kind == SqlToken::Kind::Word && EqualsNoCase(tok.text, "null")) return std::nullopt;
        return tok.text;
    default:
        t.Rewind(t.Position() - 1);
        t.Fail();
    }
}

// Arguments are either positional, filling @old, @new and @loginame in order, or named with @name
// = value. For example, "exec sp_password 'a', 'b'" sets old "a" and new "b" and leaves the login
// to default to the caller. An unknown name or a fourth argument is not thrown; it becomes an
// error statement that Execute answers like a failed procedure.
Statement ParseSpPassword(Tokens& t, std::size_t offset) {
    Statement s;
    s.kind = "sp_password";
    s.offset = offset;
    s.procedure = true;
    static const char* const names[] = {"@old", "@new", "@loginame"};
    std::optional<std::string>* slots[] = {&s.oldPassword, &s.newPassword, &s.loginName};
    std::size_t position = 0;
    while (!t.AtEnd()) {
        std::size_t slot = position;
        const SqlToken* tok = t.Peek();
        // The named form is recognised by a Variable followed directly by '='.
        if (tok->kind == SqlToken::Kind::Variable && t.IsPunct('=', 1)) {
            const auto it = std::find_if(std::begin(names), std::end(names),
                                         [&](const char* n) { return EqualsNoCase(n, tok->text); });
            if (it == std::end(names)) {
                s.kind = "error 8145";
                s.text = tok->text + " is not a parameter for procedure sp_password.";
                return s;
            }
            slot = static_cast<std::size_t>(it - std::begin(names));
            t.Next();
            t.Next();
        }
        // Only reachable positionally, by a fourth argument after three slots are used.
        if (slot >= 3) {
            s.kind = "error 8144";
            s.text = "Procedure or function sp_password has too many arguments specified.";
            return s;
        }
        *slots[slot] = ArgumentValue(t);
        ++position;
        // Arguments must be comma separated; any other token after a value fails the parse.
        if (!t.AtEnd()) t.ExpectPunct(',');
    }
    return s;
}

// Only PASSWORD = 'x' and OLD_PASSWORD = 'x' options are kept. Other ALTER LOGIN forms become
// alter_login_other, which Execute answers with a bare DONE.
Statement ParseAlterLogin(Tokens& t, std::size_t offset) {
    Statement s;
    s.kind = "alter_login";
    s.offset = offset;
    if (t.AtEnd()) t.Fail();
    const SqlToken& name = t.Next();
    if (name.kind != SqlToken::Kind::Word && name.kind != SqlToken::Kind::QuotedName) t.Fail();
    s.loginName = name.text;
    if (t.AtEnd() || !t.AcceptWord("with")) {
        s.kind = "alter_login_other";  // ENABLE, DISABLE, ADD CREDENTIAL, ...
        return s;
    }
    while (!t.AtEnd()) {
        // The option word is read and then consumed whatever it is; only the two password options
        // have their '=' and string value checked.
        const bool isPassword = t.IsWord("password");
        const bool isOld = t.IsWord("old_password");
        t.Next();
        if (isPassword || isOld) {
            t.ExpectPunct('=');
            if (t.AtEnd() || t.Peek()->kind != SqlToken::Kind::String) t.Fail();
            (isPassword ? s.newPassword : s.oldPassword) = t.Next().text;
        }
        // Skip the rest of this option (HASHED, MUST_CHANGE, values of other options).
        while (!t.AtEnd() && !t.IsPunct(',')) t.Next();
        // Consumes the comma between options so the next loop turn starts at the next option word.
        t.AcceptPunct(',');
    }
    // Without a new password, OLD_PASSWORD alone changes nothing.
    if (!s.newPassword) s.kind = "alter_login_other";
    return s;
}

// One item of a constant SELECT list; nullopt if it is anything else.
std::optional<SelectItem> ParseSelectItem(Tokens& t, const Session& session) {
    // Consumes tokens even when it returns nullopt; ParseStatement rewinds to the list start in
    // that case.
    if (t.AtEnd()) return std::nullopt;
    SelectItem item;
    const SqlToken& tok = t.Next();
    // Makes an NVarChar column sized to the value's UTF-16 length, at least 1: N'abc' gives size
    // 3, and '' gives size 1. Text over 4000 units is not canned, so the statement becomes
    // unknown.
    auto textItem = [&](std::string value) -> std::optional<SelectItem> {
        const std::size_t chars = Utf16Length(value);
        if (chars > 4000) return std::nullopt;
        item.column.type = Column::Type::NVarChar;
        item.column.maxChars = static_cast<std::uint16_t>(std::max<std::size_t>(chars, 1));
        item.value = std::move(value);
        return item;
    };
    std::optional<SelectItem> result;
    // A leading '-' is accepted only directly before a number token: "- 5" lexes as '-', '5' and
    // gives -5.
    if (tok.kind == SqlToken::Kind::Number || (tok.kind == SqlToken::Kind::Punct && tok.text == "-")) {
        bool negative = false;
        const SqlToken* number = &tok;
        if (tok.kind == SqlToken::Kind::Punct) {
            if (t.AtEnd() || t.Peek()->kind != SqlToken::Kind::Number) return std::nullopt;
            negative = true;
            number = &t.Next();
        }
        std::string digits = (negative ? "-" : "") + number->text;
        std::int64_t v = 0;
        // from_chars must consume the whole token, so "1.5", "1e3", "0x10" and values outside
        // int64 are rejected.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;  // decimals, floats and overflow are not canned
        // "42" and "-2147483648" give Int; "2147483648" gives BigInt.
        item.column.type =
            (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            ? Column::Type::Int
            : Column::Type::BigInt;
        item.value = v;
        result = item;
    } else if (tok.kind == SqlToken::Kind::String) {
        result = textItem(tok.text);
    } else if (tok.kind == SqlToken::Kind::Word && EqualsNoCase(tok.text, "null")) {
        // NULL is typed Int, with the value left as a default-constructed Value.
        item.column.type = Column::Type::Int;
        result = item;
    } else if (tok.kind == SqlToken::Kind::Variable) {
        // Only these session variables are canned; any other @@ variable leaves result empty, so
        // the SELECT is unknown.
        if (EqualsNoCase(tok.text, "@@version"))
            result = textItem(VersionText);
        else if (EqualsNoCase(tok.text, "@@servername"))
            result = textItem(session.serverName);
        else if (EqualsNoCase(tok.text, "@@language"))
            result = textItem(session.language);
        else if (EqualsNoCase(tok.text, "@@spid") || EqualsNoCase(tok.text, "@@trancount")) {
            item.column.type = Column::Type::Int;
            item.value = static_cast<std::int64_t>(EqualsNoCase(tok.text, "@@spid") ? session.spid : session.tranCount);
            result = item;
        }
    } else if (tok.kind == SqlToken::Kind::Word) {
        // The function forms are canned only with empty parentheses; "db_name(5)" is not.
        // SYSTEM_USER is taken without parentheses.
        const bool call = t.IsPunct('(') && t.IsPunct(')', 1);
        if (call && EqualsNoCase(tok.text, "db_name")) {
            t.Next();
            t.Next();
            result = textItem(session.database);
        } else if ((call && (EqualsNoCase(tok.text, "suser_sname") || EqualsNoCase(tok.text, "suser_name")))) {
            t.Next();
            t.Next();
            result = textItem(session.login);
        } else if (EqualsNoCase(tok.text, "system_user")) {
            result = textItem(session.login);
        }
    }
    if (!result) return std::nullopt;
    // Optional alias: [AS] name
    const bool as = t.AcceptWord("as");
    if (!t.AtEnd() && !t.IsPunct(',')) {
        const SqlToken& alias = *t.Peek();
        if (alias.kind == SqlToken::Kind::Word || alias.kind == SqlToken::Kind::QuotedName ||
            alias.kind == SqlToken::Kind::String) {
            // "select 1 from t" is not a constant list, so FROM is never taken as an alias.
            if (alias.kind == SqlToken::Kind::Word && EqualsNoCase(alias.text, "from")) return std::nullopt;
            result->column.name = t.Next().text;
        } else if (as) {
            return std::nullopt;
        }
    } else if (as) {
        return std::nullopt;
    }
    return result;
}

// Expects a non-empty token list; RunBatch skips empty pieces, and the IF form checks that a
// statement follows. The session's tables are asked first, and a statement they recognise is left
// entirely to them.
Statement ParseStatement(std::vector<SqlToken> tokens, const Session& session) {
    if (session.tables != nullptr && session.tables->Names(tokens)) {
        Statement s;
        s.offset = tokens.front().offset;
        s.kind = "table";
        s.table = session.tables->Parse(tokens);
        return s;
    }
    Tokens t(std::move(tokens));
    Statement s;
    s.offset = t.First().offset;
    s.kind = "unknown";
    // Any SET is accepted; only NO_BROWSETABLE ON/OFF records a value, and other SET options get a
    // plain DONE.
    if (t.AcceptWord("set")) {
        s.kind = "set";
        if (t.AcceptWord("no_browsetable")) {
            if (t.AcceptWord("on"))
                s.browse = true;
            else if (t.AcceptWord("off"))
                s.browse = false;
            else
                t.Fail();
        }
    } else if (t.AcceptWord("use")) {
        if (t.AtEnd()) t.Fail();
        const SqlToken& db = t.Next();
        if (db.kind != SqlToken::Kind::Word && db.kind != SqlToken::Kind::QuotedName) t.Fail();
        s.kind = "use";
        s.text = db.text;
    } else if (t.IsWord("exec") || t.IsWord("execute")) {
        // A leading "@rc =" return variable is skipped.
        t.Next();
        if (t.Peek() && t.Peek()->kind == SqlToken::Kind::Variable && t.IsPunct('=', 1)) {
            t.Next();
            t.Next();
        }
        // Multi-part procedure name: the last part decides.
        std::string last;
        // "exec master.dbo.sp_password" and "exec master..sp_password" both end with sp_password;
        // a run of dots is skipped as one.
        while (!t.AtEnd()) {
            const SqlToken& part = *t.Peek();
            if (part.kind == SqlToken::Kind::Word || part.kind == SqlToken::Kind::QuotedName) {
                last = part.text;
                t.Next();
                if (!t.AcceptPunct('.')) break;
                while (t.AcceptPunct('.')) {}
            } else {
                break;
            }
        }
        if (EqualsNoCase(last, "sp_password")) return ParseSpPassword(t, s.offset);
        // Every other procedure call is answered as unknown.
        s.kind = "unknown";
    } else if (t.IsWord("alter") && t.IsWord("login", 1)) {
        t.Next();
        t.Next();
        return ParseAlterLogin(t, s.offset);
    } else if (t.AcceptWord("select")) {
        // Remembered so that a SELECT which is not a constant list rewinds and is answered as
        // unknown.
        const std::size_t start = t.Position();
        bool constant = true;
        while (constant) {
            auto item = ParseSelectItem(t, session);
            if (!item) {
                constant = false;
                break;
            }
            s.select.push_back(std::move(*item));
            if (t.AtEnd()) break;
            if (!t.AcceptPunct(',')) constant = false;
        }
        // Constant only when every item parsed and the tokens ended right after an item; "select
        // 1," fails on the empty item after the comma.
        if (constant && !s.select.empty()) {
            s.kind = "select";
        } else {
            s.select.clear();
            t.Rewind(start);
            s.kind = "unknown";
        }
    } else if (t.IsWord("begin") && (t.IsWord("tran", 1) || t.IsWord("transaction", 1))) {
        s.kind = "begin_tran";
    } else if (t.IsWord("commit")) {
        s.kind = "commit";
    } else if (t.IsWord("rollback")) {
        s.kind = "rollback";
    } else if (t.IsWord("if") && t.Peek(1) && t.Peek(1)->kind == SqlToken::Kind::Variable &&
               EqualsNoCase(t.Peek(1)->text, "@@trancount") && t.IsPunct('>', 2) && t.Peek(3) &&
               t.Peek(3)->kind == SqlToken::Kind::Number && t.Peek(3)->text == "0" && t.Peek(4)) {
        // Skips IF, @@TRANCOUNT, '>' and 0.
        for (int i = 0; i < 4; ++i) t.Next();
        s.kind = "if_trancount";
        s.nested.push_back(ParseStatement(t.Rest(), session));
    } else if (t.AcceptWord("print")) {
        if (t.AtEnd() || t.Peek()->kind != SqlToken::Kind::String) t.Fail();
        s.kind = "print";
        s.text = t.Next().text;
    } else if (t.AcceptWord("raiserror")) {
        t.ExpectPunct('(');
        if (t.AtEnd() || t.Peek()->kind != SqlToken::Kind::String) t.Fail();
        s.text = t.Next().text;
        // Reads ", <number>"; tokens after the state argument are not examined.
        auto number = [&]() {
            t.ExpectPunct(',');
            if (t.AtEnd() || t.Peek()->kind != SqlToken::Kind::Number) t.Fail();
            const std::string& digits = t.Next().text;
            std::int32_t v = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), v);
            return v;
        };
        // Out-of-range values are pulled into range: severity 30 becomes 25, and state 300 becomes
        // 255.
        s.severity = std::clamp(number(), 0, 25);
        s.state = std::clamp(number(), 0, 255);
        s.kind = "raiserror";
    } else if (t.IsWord("insert") || t.IsWord("update") || t.IsWord("delete") || t.IsWord("merge")) {
        // Data changes on tables the server does not hold report the count bit with zero rows.
        s.doneCount = done::Count;
    }
    return s;
}

// ---------------------------------------------------------------- execution

//! Writes a statement's reply; holds back each DONE so the last one of the batch goes out without DONE_MORE.
class Reply {
public:
    Reply(TokenWriter& out, const Session& session, bool inProcedure)
        : m_out(out), m_session(session), m_inProcedure(inProcedure) {}

    // A DONE held from an earlier statement is sent with DONE_MORE before anything new is written,
    // since more tokens follow it.
    TokenWriter& Out() {
        Flush(true);
        return m_out;
    }
    // An error message marks the statement, so its DONE gets the error bit.
    void Message(bool error, std::int32_t number, std::uint8_t state, std::uint8_t severity, const std::string& text,
                 const std::string& proc, std::int32_t line) {
        Out().Message(error, number, state, severity, text, m_session.serverName, proc, line);
        if (error) m_error = true;
    }
    // The previous DONE is flushed before this one is held. Inside a procedure, a plain DONE
    // becomes DONEINPROC; DONEPROC is kept as is.
    void Done(std::uint8_t tokenType, std::uint16_t status, std::uint16_t curCmd, std::uint64_t rows) {
        Flush(true);
        if (m_error) status |= done::Error;
        m_error = false;
        if (m_inProcedure && tokenType == token::Done) tokenType = token::DoneInProc;
        m_pending = {tokenType, status, curCmd, rows};
    }
    //! Inside a procedure the caller's DONEPROC ends the reply, so the last DONEINPROC says more follows.
    void Finish() {
        // Only an empty batch reaches Finish with nothing held; a final DONE is made for it. For
        // example, "print 'a'; print 'b'" sends INFO, DONE|MORE, INFO, then DONE without MORE.
        if (!m_pending) m_pending = PendingDone{m_inProcedure ? token::DoneInProc : token::Done, done::Final, 0, 0};
        Flush(m_inProcedure);
    }

private:
    struct PendingDone {
        std::uint8_t type;
        std::uint16_t status;
        std::uint16_t curCmd;
        std::uint64_t rows;
    };
    void Flush(bool more) {
        if (!m_pending) return;
        const PendingDone d = *m_pending;
        m_pending.reset();
        m_out.Done(d.type, static_cast<std::uint16_t>(more ? (d.status | done::More) : d.status), d.curCmd, d.rows);
    }

    TokenWriter& m_out;
    const Session& m_session;
    // Holds at most one DONE: the latest, whose MORE bit is decided by what comes next.
    std::optional<PendingDone> m_pending;
    // Set by an error Message and cleared when the next Done takes it.
    bool m_error = false;
    bool m_inProcedure = false;
};

// The login name is compared without regard to case.
bool IsSa(const std::string& login) { return EqualsNoCase(login, "sa"); }

void Execute(const Statement& s, Session& session, const BatchHost& host, Reply& reply, const std::string& sql) {
    // Line of the statement's first token in the batch, used in its messages.
    const std::int32_t line = LineAt(sql, s.offset);
    if (s.kind == "use") {
        const std::string old = session.database;
        session.database = s.text;
        // Reports the database change with the new and old names, then the 5701 informational
        // message.
        reply.Out().EnvChange(1, session.database, old);
        reply.Message(false, 5701, 1, 0, "Changed database context to '" + session.database + "'.", "", line);
        reply.Done(token::Done, done::Final, 0, 0);
    } else if (s.kind == "sp_password" || s.kind == "alter_login") {
        // The login named by the statement, or the caller's own when none was given.
        const std::string login = s.loginName.value_or(session.login);
        const std::string proc = s.procedure ? "sp_password" : "";
        // sa may change any login; any other login may change only its own.
        const bool permitted = IsSa(session.login) || EqualsNoCase(login, session.login);
        // Changing one's own password without sysadmin rights needs the old one.
        const bool needsOld = !IsSa(session.login) && !s.oldPassword;
        // The host's configured refusal applies only when the change would otherwise be allowed; a
        // number of 0 turns it off.
        const bool policyRefuses = permitted && !needsOld && host.refuseChangeNumber != 0;
        // The host callback must be set and return true. If it is unset or fails, the 15151
        // message is sent, as it is when permission is lacking or the old password is not given.
        bool ok = permitted && !needsOld && !policyRefuses && host.changePassword &&
            host.changePassword(login, s.oldPassword, s.newPassword.value_or(std::string()));
        if (ok) {
            // The "Password changed." info is sent only for the procedure form, and only when the
            // host asks for it.
            if (s.procedure && host.passwordChangedInfo)
                reply.Message(false, 15478, 1, 0, "Password changed.", proc, 1);
        } else if (policyRefuses) {
            reply.Message(true, host.refuseChangeNumber, host.refuseChangeState, 16, host.refuseChangeText, proc,
                          s.procedure ? 1 : line);
        } else {
            reply.Message(
                true, 15151, 1, 16,
                "Cannot alter the login '" + login + "', because it does not exist or you do not have permission.",
                proc, s.procedure ? 1 : line);
        }
        if (s.procedure) {
            // The procedure form ends like a procedure call: RETURNSTATUS 0 on success and 1 on
            // failure, then DONEPROC.
            reply.Out().ReturnStatus(ok ? 0 : 1);
            reply.Done(token::DoneProc, done::Final, CmdExecute, 0);
        } else {
            reply.Done(token::Done, done::Final, 0, 0);
        }
    } else if (s.kind == "error 8144" || s.kind == "error 8145") {
        reply.Message(true, s.kind == "error 8144" ? 8144 : 8145, 1, 16, s.text, "sp_password", 0);
        reply.Out().ReturnStatus(1);
        reply.Done(token::DoneProc, done::Final, CmdExecute, 0);
    } else if (s.kind == "table") {
        const TableResult r = session.tables->Run(*s.table, session);
        if (r.error) {
            reply.Message(true, r.error->number, r.error->state, r.error->severity, r.error->text, "", line);
            // A failing statement that is not a SELECT also gets the 3621 "statement has been
            // terminated" message.
            if (r.curCmd != CmdSelect) reply.Message(false, 3621, 0, 0, "The statement has been terminated.", "", line);
            reply.Done(token::Done, done::Final, r.curCmd, 0);
            return;
        }
        if (r.hasRows) {
            TokenWriter& out = reply.Out();
            out.ColMetadata(r.columns);
            // Browse metadata only where the client asked for it and the
            // columns come from a table (not an OUTPUT clause).
            if (session.noBrowseTable && !r.baseTables.empty()) {
                out.TabName(r.baseTables);
                out.ColInfo(r.origins);
            }
            for (const auto& row : r.rows) out.Row(r.columns, row);
        }
        // The affected count is sent with the count bit whether or not rows were returned.
        reply.Done(token::Done, done::Count, r.curCmd, r.affected);
    } else if (s.kind == "set") {
        // SET without NO_BROWSETABLE leaves the flag as it was.
        if (s.browse) session.noBrowseTable = *s.browse;
        reply.Done(token::Done, done::Final, 0, 0);
    } else if (s.kind == "select") {
        // A constant SELECT always gives exactly one row, with one column per item.
        std::vector<Column> columns;
        std::vector<Value> values;
        for (const SelectItem& item : s.select) {
            columns.push_back(item.column);
            values.push_back(item.value);
        }
        reply.Out().ColMetadata(columns);
        reply.Out().Row(columns, values);
        reply.Done(token::Done, done::Count, CmdSelect, 1);
    } else if (s.kind == "begin_tran") {
        BeginTransaction(session, reply.Out());
        reply.Done(token::Done, done::Final, 0, 0);
    } else if (s.kind == "commit" || s.kind == "rollback") {
        // With no open transaction, COMMIT and ROLLBACK send error 3902 or 3903 but are still
        // closed with a normal DONE.
        if (session.tranCount == 0) {
            const bool commit = s.kind == "commit";
            reply.Message(true, commit ? 3902 : 3903, 1, 16,
                          commit ? "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."
                                 : "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                          "", line);
        } else {
            EndTransaction(session, reply.Out(), s.kind == "commit");
        }
        reply.Done(token::Done, done::Final, 0, 0);
    } else if (s.kind == "if_trancount") {
        // The nested statement runs only inside a transaction; otherwise a bare DONE stands in for
        // it.
        if (session.tranCount > 0)
            Execute(s.nested.front(), session, host, reply, sql);
        else
            reply.Done(token::Done, done::Final, 0, 0);
    } else if (s.kind == "print") {
        // PRINT is an informational message with number 0 and severity 0.
        reply.Message(false, 0, 1, 0, s.text, "", line);
        reply.Done(token::Done, done::Final, 0, 0);
    } else if (s.kind == "raiserror") {
        // Severity above 10 is sent as an error, and 10 or below as info; the number is always
        // 50000.
        reply.Message(s.severity > 10, 50000, static_cast<std::uint8_t>(s.state), static_cast<std::uint8_t>(s.severity),
                      s.text, "", line);
        reply.Done(token::Done, done::Final, 0, 0);
    } else {
        // Unknown statements send no tokens but a DONE whose status is doneCount: 0, or the count
        // bit for data changes.
        reply.Done(token::Done, s.doneCount, 0, 0);
    }
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Sizes must match, then bytes compare through tolower one by one; multibyte UTF-8 letters are
    // not case folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whitespace and comments produce no tokens. The first unclosed string or name (105) or unclosed
// block comment (113) stops lexing and is returned; nullopt means success.
std::optional<SqlSyntaxError> LexSql(const std::string& sql, std::vector<SqlToken>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    auto unclosed = [&](std::size_t start, const std::string& rest) {
        SqlSyntaxError e;
        e.number = 105;
        e.message = "Unclosed quotation mark after the character string '" + rest + "'.";
        e.line = LineAt(sql, start);
        e.nearText = rest;
        return e;
    };
    while (i < sql.size()) {
        const auto c = static_cast<unsigned char>(sql[i]);
        const std::size_t start = i;
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            int depth = 0;
            while (i < sql.size()) {
                if (sql.compare(i, 2, "/*") == 0) {
                    ++depth;
                    i += 2;
                } else if (sql.compare(i, 2, "*/") == 0) {
                    i += 2;
                    if (--depth == 0) break;
                } else {
                    ++i;
                }
            }
            if (depth > 0) return SqlSyntaxError{113, "Missing end comment mark '*/'.", LineAt(sql, start), ""};
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < sql.size() && sql[i + 1] == '\'')) {
            SqlToken t;
            t.kind = SqlToken::Kind::String;
            t.national = c != '\'';
            t.offset = start;
            i += t.national ? 2 : 1;
            if (!ReadDelimited(sql, i, '\'', t.text)) return unclosed(start, t.text);
            tokens.push_back(std::move(t));
        } else if (c == '[' || c == '"') {
            SqlToken t;
            t.kind = SqlToken::Kind::QuotedName;
            t.offset = start;
            ++i;
            if (!ReadDelimited(sql, i, c == '[' ? ']' : '"', t.text)) return unclosed(start, t.text);
            tokens.push_back(std::move(t));
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) ++i;
            tokens.push_back({SqlToken::Kind::Number, sql.substr(start, i - start), false, start});
        } else if (c == '@') {
            // One or two '@' then word characters: "@P1" and "@@spid"; a lone '@' gives Variable
            // "@".
            ++i;
            if (i < sql.size() && sql[i] == '@') ++i;
            while (i < sql.size() && IsWordPart(static_cast<unsigned char>(sql[i]))) ++i;
            tokens.push_back({SqlToken::Kind::Variable, sql.substr(start, i - start), false, start});
        } else if (IsWordStart(c)) {
            while (i < sql.size() && IsWordPart(static_cast<unsigned char>(sql[i]))) ++i;
            tokens.push_back({SqlToken::Kind::Word, sql.substr(start, i - start), false, start});
        } else {
            // Any other character is a one-character Punct, so ">=" lexes as two tokens.
            ++i;
            tokens.push_back({SqlToken::Kind::Punct, std::string(1, static_cast<char>(c)), false, start});
        }
    }
    return std::nullopt;
}

// Returns a summary for the event log: the statement kinds joined by commas, "empty" for no
// statements, or "error N" when lexing or parsing fails.
std::string RunBatch(const std::string& sql, Session& session, const BatchHost& host, TokenWriter& out,
                     bool inProcedure) {
    std::vector<SqlToken> tokens;
    Reply reply(out, session, inProcedure);
    if (auto error = LexSql(sql, tokens)) {
        // Lex errors are sent at severity 15; an unclosed quote also gets the 102 syntax message
        // naming the unclosed text.
        reply.Message(true, error->number, 1, 15, error->message, "", error->line);
        if (error->number == 105)
            reply.Message(true, 102, 1, 15, "Incorrect syntax near '" + error->nearText + "'.", "", error->line);
        reply.Done(token::Done, done::Error, 0, 0);
        reply.Finish();
        return "error " + std::to_string(error->number);
    }

    // Compile the whole batch first: a syntax error anywhere means nothing runs.
    std::vector<Statement> statements;
    try {
        std::vector<SqlToken> current;
        // k runs one past the last token so a final statement without ';' is still parsed; empty
        // pieces such as ";;" are skipped.
        for (std::size_t k = 0; k <= tokens.size(); ++k) {
            const bool end = k == tokens.size();
            if (end || (tokens[k].kind == SqlToken::Kind::Punct && tokens[k].text == ";")) {
                if (!current.empty()) statements.push_back(ParseStatement(std::move(current), session));
                current.clear();
            } else {
                current.push_back(tokens[k]);
            }
        }
    } catch (const StatementSyntaxError& e) {
        // The first syntax error ends the batch, and statements parsed before it are not run
        // either.
        reply.Message(true, 102, 1, 15, "Incorrect syntax near '" + e.near + "'.", "", LineAt(sql, e.offset));
        reply.Done(token::Done, done::Error, 0, 0);
        reply.Finish();
        return "error 102";
    }

    std::string summary;
    // Statements run in order, and each sees session changes made by the ones before it.
    for (const Statement& s : statements) {
        Execute(s, session, host, reply, sql);
        if (!summary.empty()) summary += ',';
        // The IF form is logged by its nested statement's kind even when that statement did not
        // run.
        if (s.kind == "if_trancount")
            summary += s.nested.front().kind;
        else if (s.table)
            summary += TableKind(*s.table);
        else
            summary += s.kind;
    }
    // Sends the held DONE, without MORE outside a procedure.
    reply.Finish();
    return summary.empty() ? "empty" : summary;
}

void BeginTransaction(Session& session, TokenWriter& out) {
    // Every BEGIN raises the depth, but only the outermost one, and only when out.AtLeast72()
    // holds, makes a descriptor: the next id as 8 little-endian bytes, so id 5 gives 05 00 00 00
    // 00 00 00 00.
    if (session.tranCount++ > 0 || !out.AtLeast72()) return;
    session.transaction.clear();
    std::uint64_t id = session.nextTransaction++;
    for (int i = 0; i < 8; ++i) session.transaction.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    out.EnvChangeBinary(8, session.transaction, {});
}

void EndTransaction(Session& session, TokenWriter& out, bool commit) {
    // Does nothing outside a transaction.
    if (session.tranCount == 0) return;
    // COMMIT closes one level, while ROLLBACK closes them all: from depth 2, COMMIT leaves 1 and
    // ROLLBACK leaves 0.
    session.tranCount = commit ? session.tranCount - 1 : 0;
    // Rollback replays the undo actions; the outermost commit drops them, since its changes stay.
    if (!commit)
        UndoChanges(session);
    else if (session.tranCount == 0)
        session.undo.clear();
    // The commit or rollback change is reported only when the outermost level ends, carrying the
    // descriptor made at BEGIN as the old value.
    if (session.tranCount > 0 || !out.AtLeast72()) return;
    out.EnvChangeBinary(commit ? 9 : 10, {}, session.transaction);
    session.transaction.clear();
}

void UndoChanges(Session& session) {
    // Runs undo actions newest first, so later changes are undone before the ones they built on.
    for (auto it = session.undo.rbegin(); it != session.undo.rend(); ++it) (*it)();
    session.undo.clear();
    session.tranCount = 0;
}

// Writes straight to `out` with no held DONE, so the error DONE is the whole reply.
void RejectBatch(const Session& session, std::int32_t errorNumber, TokenWriter& out) {
    out.Message(true, errorNumber, 1, 16,
                "The test server rejects every batch (error " + std::to_string(errorNumber) + ").", session.serverName,
                "", 1);
    out.Done(token::Done, done::Error, 0, 0);
}

}  // namespace tdsserver
