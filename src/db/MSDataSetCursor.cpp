// TCustomMSDataSet: construction, the cursor life cycle (preparing the
// source, creating and opening the Recordset, field definitions, closing),
// requery and the connection's side of the dataset.
#include "db/DbMessages.h"
#include "db/MSDataSet.h"

#include "db/AdoHelpers.h"
#include "db/MSODataSet.h"
#include "platform/ado/AdoObjects.h"
#include "platform/ado/Command.h"
#include "platform/ado/Errors.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/core/AppServices.h"
#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/IndexDefs.h"

namespace db {

namespace {

bool IsTableDirect(TCommandType type) { return type == cmdFile || type == cmdTableDirect; }

//! The provider's ISAUTOINCREMENT property of a column, searched by exact
//! name from the last property to the first; nullptr when there is none.
std::shared_ptr<ado::Property> AutoIncrementProperty(const ado::Field& field) {
    const auto properties = field.Properties();
    for (int i = properties->Count() - 1; i >= 0; --i) {
        auto property = properties->Item(i);
        if (property->Name() == u"ISAUTOINCREMENT") return property;
    }
    return nullptr;
}

}  // namespace

TCustomMSDataSet::TCustomMSDataSet(core::TComponent* owner) : TDataSet(owner) {
    command_ = new TMSCommand(this);
    command_->SetErrorComponent(this);
    cursorType_ = ctKeyset;
    lockType_ = ltOptimistic;
    cursorLocation_ = clUseClient;
    cacheSize_ = 1;
    SetCommandType(cmdText);
    SetNestedDataSetClass([](core::TComponent* owner) -> data::TDataSet* { return new TMSODataSet(owner); });
    masterLink_ = std::make_unique<data::TMasterDataLink>(this);
    masterLink_->OnMasterChange = [this](core::TObject* sender) { MasterLinkChanged(sender); };
    masterLink_->OnMasterDisable = [this](core::TObject* sender) { MasterLinkDisabled(sender); };
    enableBCD_ = true;
}

void TCustomMSDataSet::Notification(core::TComponent* component, core::TOperation operation) {
    TDataSet::Notification(component, operation);
    // Freed through its owner, the dataset destroys its components (the
    // command among them) before its destructor runs: what needs the
    // command is done now.
    if (operation == core::opRemove && component == command_ && command_ != nullptr &&
        ComponentState().Contains(core::csDestroying)) {
        ShutDown();
        command_ = nullptr;
    }
}

void TCustomMSDataSet::ShutDown() {
    if (command_ == nullptr) return;
    try {
        if (State() == data::dsOpening) {
            // An open still waiting for its execute is abandoned.
            SetState(data::dsInactive);
            CloseCursor();
        }
        Close();
    } catch (const std::exception&) {
        // A destructor cannot report; the Recordset is released below anyway.
    }
    ReleaseRecordset();
    ChangeConnection(nullptr);
}

TCustomMSDataSet::~TCustomMSDataSet() {
    Destroying();
    ShutDown();
    core::TComponent::Free(command_);
    command_ = nullptr;
    changedFields_.clear();
    orderFields_.clear();
    masterLink_.reset();
    providerParams_.reset();
}

void TCustomMSDataSet::Loaded() {
    try {
        TDataSet::Loaded();
    } catch (const std::exception& e) {
        core::AppServices().HandleException(e);
    }
}

// ---- opening -------------------------------------------------------------------

void TCustomMSDataSet::OpenCursor(bool /*infoQuery*/) {
    // A field-definitions query on a closed dataset performs a full open.
    if (!recordset_) {
        // An open Recordset keeps its use of the connection; a failed one gives it back.
        try {
            OpenRecordset();
        } catch (...) {
            eventsCookie_ = 0;  // the sink goes with the Recordset that failed
            ReleaseRecordset();
            if (!IsTableDirect(CommandType())) MarkConnectionUse(UseOpen, false);
            throw;
        }
    } else {
        AdviseRecordsetEvents();
    }
    if (ExecuteOptions().Contains(eoAsyncExecute) && (recordset_->State() & ado::adStateExecuting) != 0)
        SetState(data::dsOpening);
    TDataSet::OpenCursor(false);
}

void TCustomMSDataSet::OpenRecordset() {
    const TExecuteOptions options = ExecuteOptions();
    if (Connection() == nullptr &&
        (options.Contains(eoAsyncExecute) || options.Contains(eoAsyncFetch) ||
         options.Contains(eoAsyncFetchNonBlocking)))
        RaiseDbError(DbMessage::AsyncNeedsConnection);
    connectionSwapped_ = false;

    core::Variant activeConnection = core::EmptyParam();
    core::Variant source;
    const TCommandType type = CommandType();
    if (!IsTableDirect(type)) {
        MarkConnectionUse(UseOpen, true);
        command_->PrepareCommand(true);
        DeriveMasterFields();
        source = core::Variant(std::static_pointer_cast<core::IInterface>(command_->AdoCommand()));
    } else {
        if (TMSConnection* connection = Connection()) {
            connection->Open();
            activeConnection = core::Variant(std::static_pointer_cast<core::IInterface>(connection->AdoConnection()));
        } else if (!ConnectionString().empty()) {
            activeConnection = core::Variant(ConnectionString());
        }
        command_->RequireCommandText();
        source = core::Variant(CommandText());
    }

    auto recordset = std::dynamic_pointer_cast<ado::Recordset>(db::CreateADOObject(ado::CLSID_Recordset));
    if (!recordset) RaiseNoInterface(DbMessage::NoRecordsetInterface);
    recordset->SetCursorLocation(AdoValueOf(CursorLocationValues, cursorLocation_));
    recordset->SetCacheSize(cacheSize_);
    recordset->SetMaxRecords(maxRecords_);
    recordset_ = recordset;
    if (!indexName_.empty()) {
        recordset_->SetIndex(core::AnsiToWide(indexName_));
        RebuildOrderFields();
    }
    AdviseRecordsetEvents();

    const int adoOptions = AdoValueOf(CommandTypeValues, type) + ExecuteOptionsToAdo(options);
    recordset_->Open(source, activeConnection, AdoValueOf(CursorTypeValues, cursorType_),
                     AdoValueOf(LockTypeValues, lockType_), adoOptions);
    if (!SkipResultsWithoutRows()) RaiseDbError(DbMessage::NoResultSet, this);
}

bool TCustomMSDataSet::SkipResultsWithoutRows() {
    // Leading statements without rows give closed results.
    while (recordset_->State() == ado::adStateClosed) {
        std::shared_ptr<ado::Recordset> next;
        try {
            next = recordset_->NextRecordset();
        } catch (const std::exception&) {
            next.reset();
        }
        if (!next) return false;
        // The events sink follows to the result the dataset shows.
        const bool advised = eventsCookie_ > 0;
        if (advised) UnadviseRecordsetEvents();
        recordset_ = std::move(next);
        if (advised) AdviseRecordsetEvents();
    }
    return true;
}

void TCustomMSDataSet::InternalOpen() {
    // The framework does not close a cursor whose open failed: undo here.
    try {
        OpenFields();
    } catch (...) {
        InternalClose();
        throw;
    }
}

void TCustomMSDataSet::OpenFields() {
    SetBookmarkSize(recordset_->Supports(ado::adBookmark) ? static_cast<int>(sizeof(core::Variant)) : 0);
    FieldDefs().SetUpdated(false);
    InternalInitFieldDefs();
    FieldDefs().SetUpdated(true);
    if (DefaultFields()) CreateFields();
    fieldListSignature_ = ComputeFieldListSignature(*this);
    BindFields(true);
    recordBufferSize_ = static_cast<std::int32_t>(sizeof(RecInfo) + sizeof(core::Variant) * FieldCount());
    ApplyCursorSettings();
}

void TCustomMSDataSet::ApplyCursorSettings() {
    if (!indexFieldNames_.empty()) {
        std::string sort = indexFieldNames_;
        for (char& c : sort)
            if (c == ';') c = ',';
        SetRecordsetSort(core::AnsiToWide(sort));
    }
    if (masterLink_->Active() && Params()->Count() == 0) BuildDetailFilter();
    if (Filtered() && !Filter().empty()) ApplyRecordsetFilter(Filter());
    if (recordset_->Supports(ado::adMovePrevious + ado::adBookmark)) InternalFirst();
}

void TCustomMSDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    adoFields_.clear();
    adoIndexes_.clear();
    if (!recordset_) return;
    const auto fields = recordset_->Fields();
    const int count = fields->Count();
    bool hasAutoIncrementProperty = false;
    if (count > 0) hasAutoIncrementProperty = AutoIncrementProperty(*fields->Item(0)) != nullptr;
    for (int i = 0; i < count; ++i) {
        const std::size_t defined = adoFields_.size();
        DefineAdoField(fields->Item(i), hasAutoIncrementProperty);
        if (adoFields_.size() > defined) adoIndexes_.push_back(i);
    }
}

void TCustomMSDataSet::RefreshAdoFields() {
    const auto fields = recordset_->Fields();
    for (std::size_t i = 0; i < adoIndexes_.size(); ++i) adoFields_[i] = fields->Item(adoIndexes_[i]);
}

void TCustomMSDataSet::DefineAdoField(const std::shared_ptr<ado::Field>& adoField, bool hasAutoIncrementProperty) {
    data::TFieldType type = AdoTypeToFieldType(adoField->Type(), enableBCD_);
    if (type == data::ftUnknown) return;
    int size = 0;
    int precision = 0;
    data::TFieldDef* def = FieldDefs().AddFieldDef();
    def->SetFieldNo(FieldDefs().Count());
    adoFields_.push_back(adoField);

    const std::string adoName = core::WideToAnsi(adoField->Name());
    std::string name = adoName;
    for (int counter = 0; name.empty() || FieldDefs().IndexOf(name) >= 0;) {
        ++counter;
        name = adoName.empty() ? core::Format("COLUMN%d", {counter}) : core::Format("%s_%d", {adoName, counter});
    }
    def->SetName(name);

    switch (type) {
    case data::ftString:
    case data::ftBytes:
    case data::ftVarBytes:
    case data::ftFixedChar:
    case data::ftWideString:
        size = static_cast<int>(adoField->DefinedSize());
        break;
    case data::ftInteger:
        if (hasAutoIncrementProperty) {
            const auto property = AutoIncrementProperty(*adoField);
            if (property && !core::VarIsEmptyOrNull(property->Value()) && property->Value().AsBoolean())
                type = data::ftAutoInc;
        }
        break;
    case data::ftBCD: {
        precision = adoField->Precision() & 0xFF;
        const auto scale = static_cast<std::int8_t>(adoField->NumericScale());
        size = scale < 0 ? 4 : scale;
        break;
    }
    case data::ftGuid:
        size = 38;
        break;
    default:
        break;
    }

    const int attributes = adoField->Attributes();
    data::TFieldAttributes fieldAttributes;
    if ((attributes & ado::adFldRowID) != 0) fieldAttributes += data::faHiddenCol;
    if ((attributes & ado::adFldFixed) != 0) fieldAttributes += data::faFixed;
    if ((attributes & (ado::adFldUpdatable | ado::adFldUnknownUpdatable)) == 0) fieldAttributes += data::faReadonly;
    def->SetAttributes(fieldAttributes);

    def->SetDataType(type);
    def->SetSize(size);
    def->SetPrecision(precision);
    if (type == data::ftDataSet && FieldCount() == 0) SetObjectView(true);
}

// ---- closing ---------------------------------------------------------------------

void TCustomMSDataSet::InternalClose() {
    CloseNestedDataSets();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    orderFields_.clear();
    ReleaseCursors();
    // The sink is given back also when the Recordset was closed meanwhile:
    // one that outlives the dataset must not call into it.
    UnadviseRecordsetEvents();
    searchClone_.reset();
    ReleaseRecordset();
    masterFilterText_.clear();
    changedFields_.clear();
    if (!IsTableDirect(CommandType())) MarkConnectionUse(UseOpen, false);
}

void TCustomMSDataSet::ReleaseRecordset() {
    adoFields_.clear();
    adoIndexes_.clear();
    fieldListSignature_ = 0;
    recordset_.reset();
}

void TCustomMSDataSet::ReleaseCursors() {
    lookupClone_.reset();
    searchClone_.reset();
}

void TCustomMSDataSet::InternalRefresh() { recordset_->Resync(ado::adAffectAll, ado::adResyncAllValues); }

bool TCustomMSDataSet::IsCursorOpen() const { return CursorStates().Contains(stOpen); }

TObjectStates TCustomMSDataSet::CursorStates() const {
    if (!recordset_) return {};
    return AdoStateToSet(recordset_->State());
}

void TCustomMSDataSet::CheckActive() {
    // An asynchronous open completes through the connection's events, which
    // arrive while messages are processed.
    while (State() == data::dsOpening) core::AppServices().ProcessMessages();
    TDataSet::CheckActive();
}

void TCustomMSDataSet::CheckFieldCompatibility(data::TField* field, data::TFieldDef* fieldDef) {
    using namespace data;
    const TFieldType f = field->DataType();
    const TFieldType d = fieldDef->DataType();
    const auto text = [](TFieldType t) { return t == ftString || t == ftWideString; };
    const auto number = [](TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; };
    if ((text(f) && text(d)) || (number(f) && number(d)) || f == ftVariant) return;
    TDataSet::CheckFieldCompatibility(field, fieldDef);
}

void TCustomMSDataSet::InternalHandleException() {
    try {
        throw;
    } catch (const std::exception& e) {
        core::AppServices().HandleException(e);
    }
}

void TCustomMSDataSet::DataEvent(data::TDataEvent event, std::intptr_t info) {
    if (event == data::deLayoutChange) {
        if (Active() && fieldListSignature_ != 0 && ComputeFieldListSignature(*this) != fieldListSignature_)
            fieldListSignature_ = 0;
    } else if (event == data::dePropertyChange) {
        IndexDefs().SetUpdated(false);
    }
    TDataSet::DataEvent(event, info);
}

void TCustomMSDataSet::MarkConnectionUse(int flag, bool value) { command_->SetConnectionUse(flag, value); }

void TCustomMSDataSet::ApplyRecordsetFilter(const std::string& text) {
    // A refused filter may have moved the Recordset; an applied one moves the dataset itself.
    try {
        recordset_->SetFilter(core::Variant(core::AnsiToWide(text)));
    } catch (...) {
        CursorPosChanged();
        throw;
    }
}

void TCustomMSDataSet::ClearRecordsetFilter() {
    recordset_->SetFilter(core::Variant(static_cast<int>(ado::adFilterNone)));
}

// ---- requery and master fields ---------------------------------------------------------

void TCustomMSDataSet::RequeryRecordset(TExecuteOptions options) {
    CheckBrowseMode();
    if (connectionSwapped_) RaiseDbError(DbMessage::ConnectionChanged);
    try {
        // An empty set asks for no options: the Recordset runs its command
        // as it opened it. A requery keeps the dataset open, so it never
        // runs asynchronously: the rows must be there when it returns.
        int adoOptions = ExecuteOptionsToAdo(options - eoAsyncExecute);
        if (adoOptions == 0 && ExecuteOptions().Contains(eoAsyncExecute))
            adoOptions =
                AdoValueOf(CommandTypeValues, CommandType()) + ExecuteOptionsToAdo(ExecuteOptions() - eoAsyncExecute);
        recordset_->Requery(adoOptions == 0 ? ado::adOptionUnspecified : adoOptions);
        RefreshAdoFields();
    } catch (...) {  // a Recordset the requery closed closes the dataset; success goes to the first row
        if (recordset_ && recordset_->State() == ado::adStateClosed) Close();
        throw;
    }
    ReleaseCursors();
    First();
}

void TCustomMSDataSet::DeriveMasterFields() {
    TMSParams* params = Params();
    if (params->Count() == 0) return;
    data::TDataSource* source = masterLink_->DataSource();
    if (source == nullptr || source->DataSet() == nullptr) return;
    data::TDataSet* master = source->DataSet();
    std::string list;
    for (int i = 0; i < params->Count(); ++i) {
        const TMSParam* param = params->Items(i);
        const data::TParamType kind = param->ParamType();
        if (kind != data::ptInput && kind != data::ptInputOutput) continue;
        const std::string name = core::WideToAnsi(param->Name());
        if (master->FindField(name) != nullptr) list += name + ";";
    }
    if (!list.empty()) list.pop_back();
    SetMasterFields(list);
    CopyMasterValuesToParams();
}

// ---- the connection's side ---------------------------------------------------------------

void TCustomMSDataSet::ChangeConnection(TMSConnection* connection) {
    if (connection == Connection()) return;
    if (ComponentState().Contains(core::csDesigning)) CheckInactive();
    const bool active = Active();
    connectionSwapped_ = active;
    // A client-side Recordset keeps its rows and goes on working without a
    // connection; a server cursor cannot let go of its connection at all.
    const bool clientRows = active && recordset_ && recordset_->CursorLocation() == ado::adUseClient;
    if (clientRows && connection == nullptr) recordset_->SetActiveConnection(nullptr);
    if (TMSConnection* old = Connection()) old->UnRegisterClient(this);
    command_->SetConnection(connection);
    if (connection != nullptr) {
        connection->RegisterClient(this);
        // NOTE: the Recordset takes a connection only while closed, so an
        // open one is moved by disconnecting it: it keeps its rows, and the
        // new connection takes effect at the next open (requery is refused
        // until then, as ConnectionSwapped says).
        if (clientRows && recordset_->ActiveConnection() != nullptr) recordset_->SetActiveConnection(nullptr);
    }
    if (!ComponentState().Contains(core::csLoading)) TDataSet::DataEvent(data::dePropertyChange, 0);
}

bool TCustomMSDataSet::CompleteAsyncOpen(const ado::Recordset* recordset, const ado::Error* error) {
    if (State() != data::dsOpening || recordset_.get() != recordset || !ExecuteOptions().Contains(eoAsyncExecute))
        return false;
    const auto abandon = [this] {
        SetState(data::dsInactive);
        CloseCursor();
    };
    if (error != nullptr) {
        const core::EOleException failure(error->Description(), error->Number(), error->Source());
        abandon();
        throw failure;
    }
    if (!SkipResultsWithoutRows()) {
        abandon();
        RaiseDbError(DbMessage::NoResultSet, this);
    }
    OpenCursorComplete();
    return true;
}

void TCustomMSDataSet::SetRecordset(std::shared_ptr<ado::Recordset> recordset) {
    Close();
    recordset_ = std::move(recordset);
    if (!recordset_) return;
    // Only a failure lets the Recordset go; an open dataset keeps it.
    try {
        Open();
    } catch (...) {
        Close();
        ReleaseRecordset();
        throw;
    }
}

}  // namespace db
