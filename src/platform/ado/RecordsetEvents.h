// The recordset event interface (RecordsetEvents), methods in ADO's order.
//
// A sink is advised through the Recordset's connection point for
// IID_RecordsetEvents (Recordset::FindConnectionPoint) and hears:
//
//   WillMove / MoveComplete       MoveFirst, MoveLast, MoveNext, MovePrevious
//                                 (their own reasons); Move, Bookmark,
//                                 AbsolutePosition, Find, Filter, Index and
//                                 Open (adRsnMove); Requery (adRsnRequery)
//   WillChangeRecordset /         Requery (adRsnRequery), Resync
//   RecordsetChangeComplete       (adRsnResynch), Close (adRsnClose)
//   EndOfRecordset                a forward move that passes the last row
//   FetchProgress / FetchComplete a client cursor reading its rows (Open,
//                                 Requery); progress counts the rows read,
//                                 MaxProgress is MaxRecords or -1 (unknown).
//                                 With adAsyncFetch they come after Open's
//                                 move, through message processing, one
//                                 FetchProgress per chunk the worker read
//                                 (Cancel: FetchComplete at once)
//   WillChangeField /             Field.Value put (one field per event)
//   FieldChangeComplete
//   WillChangeRecord /            AddNew (adRsnAddNew), the first Value put
//   RecordChangeComplete          of a row not being edited (adRsnFirstChange),
//                                 Update, UpdateBatch and a move off an
//                                 edited row (adRsnUpdate; UpdateBatch counts
//                                 its rows), Delete (adRsnDelete), CancelUpdate
//                                 (adRsnUndoAddNew for a new row,
//                                 adRsnUndoUpdate for edits), CancelBatch
//                                 (adRsnUndoUpdate, counting its rows)
//
// Status protocol: a Will event arrives with adStatusOK, or adStatusCantDeny
// where the operation cannot be stopped (Close; Open, whose rows are there
// already). Answering adStatusCancel stops the operation: it raises
// adErrOperationCancelled, and the Complete event reports
// adStatusErrorsOccurred with that error, as does an operation that fails.
// Answering adStatusUnwantedEvent stops that event, for that reason, for
// that sink, until the Recordset is opened again. The result code is not
// looked at, and a sink that throws is skipped, as for the connection.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/core/IInterface.h"
#include "platform/core/Variant.h"

namespace ado {

class Error;
class Recordset;

class RecordsetEvents : public virtual core::IInterface {
public:
    //! `fields`: an array of the Field objects about to change.
    virtual int WillChangeField(int cFields, const core::Variant& fields, int& adStatus, Recordset* pRecordset) = 0;
    virtual int FieldChangeComplete(int cFields, const core::Variant& fields, Error* pError, int& adStatus,
                                    Recordset* pRecordset) = 0;
    virtual int WillChangeRecord(int adReason, int cRecords, int& adStatus, Recordset* pRecordset) = 0;
    virtual int RecordChangeComplete(int adReason, int cRecords, Error* pError, int& adStatus,
                                     Recordset* pRecordset) = 0;
    virtual int WillChangeRecordset(int adReason, int& adStatus, Recordset* pRecordset) = 0;
    virtual int RecordsetChangeComplete(int adReason, Error* pError, int& adStatus, Recordset* pRecordset) = 0;
    virtual int WillMove(int adReason, int& adStatus, Recordset* pRecordset) = 0;
    virtual int MoveComplete(int adReason, Error* pError, int& adStatus, Recordset* pRecordset) = 0;
    //! `fMoreData`: the sink sets it when it made more rows available; the
    //! cursors here cannot take rows from a sink, so it is only passed on.
    virtual int EndOfRecordset(bool& fMoreData, int& adStatus, Recordset* pRecordset) = 0;
    virtual int FetchProgress(int Progress, int MaxProgress, int& adStatus, Recordset* pRecordset) = 0;
    virtual int FetchComplete(Error* pError, int& adStatus, Recordset* pRecordset) = 0;
};

}  // namespace ado
