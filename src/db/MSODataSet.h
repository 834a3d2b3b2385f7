// TMSODataSet: the dataset engine with nested data. A TMSODataSet bound to
// a TDataSetField of another TCustomMSDataSet opens the child Recordset the
// parent row holds in that chapter column and follows the parent's scrolls.
// It is also the class the engine creates for nested dataset fields and the
// base of the query components.
#pragma once

#include "db/MSDataSet.h"

namespace db {

class TMSODataSet : public TCustomMSDataSet {
public:
    explicit TMSODataSet(core::TComponent* owner) : TCustomMSDataSet(owner) {}

    //! Binding to a field first detaches the dataset from any source of its
    //! own: no connection, no command text, a client-side cursor.
    void SetDataSetField(data::TDataSetField* value) override;
    //! On a parent scroll: the same parent row refreshes in place, another
    //! one moves to the first child row.
    void DataEvent(data::TDataEvent event, std::intptr_t info) override;

protected:
    //! With a dataset field and no Recordset yet: takes the child Recordset
    //! from the parent's chapter column (opening the parent when needed; an
    //! empty parent lends a temporary new row for the read), then opens on it.
    void OpenCursor(bool infoQuery) override;
};

//! Unit start-up and shut-down of MSDB. Start-up takes effect once however
//! often it is called; shut-down undoes it at the last matching call.
//! Static initialisation of the unit calls each once.
void InitializeMSDB();
void FinalizeMSDB();
//! Whether the unit is started (a start-up not yet undone).
bool MSDBInitialized();
//! The provider property that marks an auto-increment column; empty while
//! the unit is not started.
const core::WideString& IsAutoIncrementPropertyName();

}  // namespace db
