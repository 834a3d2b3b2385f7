// TMSDatabase: a connection component in the style of a database alias. It
// carries a DatabaseName unique among all live databases, by which queries
// find it, and a parameter list (Params) from which every open builds the
// ADO connection string and connection settings afresh.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/MSConnection.h"
#include "platform/core/StringList.h"

namespace db {

class TMSDatabase : public TMSConnection {
public:
    //! Joins DatabaseList; Params starts with SERVER NAME=127.0.0.1,
    //! DATABASE NAME=master, USER NAME=sa, PASSWORD=; the connection is not
    //! kept when idle and no login dialog is shown.
    explicit TMSDatabase(core::TComponent* owner);
    ~TMSDatabase() override;

    const std::string& DatabaseName() const { return databaseName_; }
    //! Refused while connected ("请先断开数据库连接") and when another live
    //! database, or this one in other letter case, has the name
    //! ("存在相同的DatabaseName"); an empty name clears it.
    void SetDatabaseName(const std::string& value);

    core::TStrings& Params() { return *params_; }
    const core::TStrings& Params() const { return *params_; }
    //! Copies the lines of value.
    void SetParams(const core::TStrings& value) { params_->Assign(value); }

    //! The connection string the ADO connection holds (as ADO reports it
    //! after the last open), in the system code page.
    std::string ConnectionStr() const;

    //! Free text stored with the form; no behaviour.
    const std::string& Comment() const { return comment_; }
    void SetComment(const std::string& value) { comment_ = value; }

protected:
    //! Builds the connection string and settings from Params, then opens.
    //! An empty DatabaseName raises "没有指定DatabaseName属性"; a time-out
    //! that is not a number raises EConvertError; the database stays closed.
    void DoConnect() override;

private:
    std::string databaseName_;
    std::unique_ptr<core::TStringList> params_;
    std::string comment_;
};

//! Every live TMSDatabase, in creation order.
const std::vector<TMSDatabase*>& DatabaseList();

//! The first database in DatabaseList whose DatabaseName equals name,
//! ignoring ASCII letter case; nullptr when none.
TMSDatabase* FindDatabase(const std::string& name);

}  // namespace db
