#include "db/MSODataSet.h"

#include "db/DbMessages.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/Fields.h"

namespace db {

void TMSODataSet::SetDataSetField(data::TDataSetField* value) {
    if (value != nullptr) {
        Close();
        SetConnectionString(core::WideString());
        ChangeConnection(nullptr);
        ChangeCommandText(core::WideString());
        SetCursorLocation(clUseClient);
    }
    TCustomMSDataSet::SetDataSetField(value);
}

void TMSODataSet::OpenCursor(bool infoQuery) {
    if (!Recordset() && DataSetField() != nullptr) {
        auto* parent = dynamic_cast<TCustomMSDataSet*>(DataSetField()->DataSet());
        if (parent == nullptr) RaiseInvalidCast();
        SetNestingParent(parent);

        if (!parent->Active()) {
            // The parent opens its nested datasets when it has opened; this
            // one is on its way already and is left alone meanwhile.
            SetState(data::dsOpening);
            const core::ScopeExit settle([&] { SetState(data::dsInactive); });
            parent->Open();
        }
        if (parent->State() != data::dsInsert) parent->UpdateCursorPos();

        const std::shared_ptr<ado::Recordset>& parentRows = parent->Recordset();
        // An empty parent has no row to read the chapter from: a new row,
        // never written, stands in while the chapter is read.
        const bool temporaryRow = parent->IsEmpty();
        if (temporaryRow) parentRows->AddNew();
        {
            const core::ScopeExit dropRow([&] {
                if (temporaryRow) parentRows->CancelUpdate();
            });
            const core::Variant chapter =
                parentRows->Fields()->Item(core::AnsiToWide(DataSetField()->FieldName()))->Value();
            auto child = std::dynamic_pointer_cast<ado::Recordset>(chapter.AsInterface());
            if (!child) RaiseNoInterface(DbMessage::InterfaceNotSupported);
            AdoptRecordset(std::move(child));
        }
        SetParentRecordNumber(parent->IsEmpty() ? 0 : parent->RecNo());
    }
    TCustomMSDataSet::OpenCursor(infoQuery);
}

void TMSODataSet::DataEvent(data::TDataEvent event, std::intptr_t info) {
    if (event == data::deParentScroll) {
        CheckBrowseMode();
        TCustomMSDataSet* parent = NestingParent();
        // The child rows follow the parent's Recordset, which may stand on
        // another row of the parent's window than the current one.
        if (parent != nullptr && parent->Active() && parent->State() != data::dsInsert && !parent->IsEmpty())
            parent->UpdateCursorPos();
        const std::int32_t parentRecNo = parent != nullptr ? parent->RecNo() : 0;
        if (parentRecNo == ParentRecordNumber()) {
            UpdateCursorPos();
            Resync({});
        } else {
            First();
            SetParentRecordNumber(parentRecNo);
        }
    }
    TCustomMSDataSet::DataEvent(event, info);
}

// ---- unit start-up and shut-down ------------------------------------------------------

namespace {

int initCount = 0;
core::WideString isAutoIncrementName;

//! The unit's own initialisation and finalisation, as a program runs them.
struct UnitLifetime {
    UnitLifetime() { InitializeMSDB(); }
    ~UnitLifetime() { FinalizeMSDB(); }
} unitLifetime;

}  // namespace

// NOTE: on this platform there is no COM library to initialise for the
// thread and no task allocator to obtain: the ADO layer hands out no
// provider memory that a caller frees, so start-up keeps only the unit's
// own constant.
void InitializeMSDB() {
    if (initCount++ > 0) return;
    isAutoIncrementName = u"ISAUTOINCREMENT";
}

void FinalizeMSDB() {
    if (initCount == 0 || --initCount > 0) return;
    isAutoIncrementName.clear();
}

bool MSDBInitialized() { return initCount > 0; }

const core::WideString& IsAutoIncrementPropertyName() { return isAutoIncrementName; }

}  // namespace db

#include "platform/core/TypInfo.h"

namespace db {

namespace {

const bool registered = core::RegisterClass<TMSODataSet>("TMSODataSet", "TCustomMSDataSet", [](auto&) {});

}  // namespace

}  // namespace db
