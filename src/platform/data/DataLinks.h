// TDataSource connects a dataset to the objects that show or follow it;
// TDataLink is such an object's end of the connection. A link asks for a
// number of record buffers (BufferCount); the dataset keeps as many as the
// most demanding link wants and tells every link what happened through
// DataEvent. TMasterDataLink is the link a detail dataset keeps to its
// master; TDetailDataLink is the kind of link that names the dataset it
// drives (used to refuse circular chains).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/data/DataSet.h"

namespace data {

class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(core::TObject* sender, TField* field)>;

class TDataSource : public core::TComponent {
public:
    explicit TDataSource(core::TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    //! "Circular datalinks are not allowed" (naming this source) when the
    //! dataset is already linked to this source through its master chain.
    void SetDataSet(TDataSet* value);
    //! False: links see an inactive dataset.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    //! Controls may put the dataset into edit state by themselves.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool value) { autoEdit_ = value; }
    //! The dataset's state, dsInactive without dataset or while disabled.
    TDataSetState State() const { return state_; }
    //! Puts the dataset into edit state when AutoEdit and it is browsing.
    void Edit();
    //! True when the dataset reaches this source through its master chain.
    bool IsLinkedTo(TDataSet* dataSet) const;

    int DataLinkCount() const { return static_cast<int>(links_.size()); }
    TDataLink* DataLinks(int index) const { return links_.at(static_cast<std::size_t>(index)); }

    TDataChangeEvent OnDataChange;
    core::TNotifyEvent OnStateChange;
    core::TNotifyEvent OnUpdateData;

protected:
    void Notification(core::TComponent* component, core::TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    //! From the dataset: forwards to every link, then the source's events.
    void DataEvent(TDataEvent event, std::intptr_t info);
    void NotifyDataLinks(TDataEvent event, std::intptr_t info);
    void SetState(TDataSetState value);
    void UpdateState();

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
};

class TDataLink : public core::TPersistent {
public:
    TDataLink();
    ~TDataLink() override;

    TDataSource* DataSource() const { return dataSource_; }
    //! "DataSource cannot be changed" when DataSourceFixed.
    void SetDataSource(TDataSource* value);
    bool DataSourceFixed() const { return dataSourceFixed_; }
    void SetDataSourceFixed(bool value) { dataSourceFixed_ = value; }
    TDataSet* DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

    //! The link's own view of the dataset's buffer window.
    int BufferCount() const { return bufferCount_; }
    //! Asks the dataset for at least this many buffers.
    void SetBufferCount(int value);
    //! Position of the dataset's active record in this link's window.
    int ActiveRecord() const;
    //! Makes FirstRecord + value the dataset's active record without moving
    //! the cursor or telling anyone, as a multi-record control does while it
    //! paints each of its rows; the caller restores it.
    void SetActiveRecord(int value);
    //! Records available in this link's window.
    int RecordCount() const;
    //! The dataset is open and the source enabled.
    bool Active() const { return active_; }
    //! The dataset is in edit or insert state (for this link's record).
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    //! Edit through the source (AutoEdit); returns Editing.
    bool Edit();
    //! Calls UpdateData (Updating is true meanwhile) and clears the
    //! modified mark.
    void UpdateRecord();
    //! Moves the dataset by distance records (as TDataSet::MoveBy).
    int MoveBy(int distance);
    //! The link's first record as an index into the dataset's buffers.
    int FirstRecord() const { return firstRecord_; }

protected:
    // What a link does when it hears an event; the base does nothing.
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField** /*field*/) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}
    //! The dataset this link drives, for the circular-chain check; nullptr
    //! for links that drive none.
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
    //! Tells the link's record was modified, so UpdateRecord calls UpdateData.
    void Modified() { modified_ = true; }
    //! True while UpdateRecord runs.
    bool Updating() const { return updating_; }

private:
    friend class TDataSource;
    friend class TDataSet;
    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateLinkActive();
    void SetActive(bool value);
    void SetEditing(bool value);
    void UpdateRange();
    //! After the dataset's buffer window moved by distance (positive: the
    //! records moved to lower indexes).
    void AdjustFirst(int distance);

    TDataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool modified_ = false;
    bool updating_ = false;
    bool dataSourceFixed_ = false;
};

//! A link that drives another dataset (its details, a lookup...).
class TDetailDataLink : public TDataLink {
public:
    TDataSet* DetailDataSet() const { return GetDetailDataSet(); }
};

//! The link of a detail dataset to its master: FieldNames lists master
//! fields ("A;B"); Fields holds them while the master is open. The detail
//! hears OnMasterChange when the master's record (or one of those fields)
//! changes and OnMasterDisable when the master closes.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* dataSet);

    TDataSet* DetailDataSet() const { return dataSet_; }
    const std::string& FieldNames() const { return fieldNames_; }
    //! Rebuilds Fields (refreshing the detail) when the text changes.
    void SetFieldNames(const std::string& value);
    //! The master fields named by FieldNames (empty while inactive).
    const std::vector<TField*>& Fields() const { return fields_; }
    //! True when this link's source reaches dataSet (the detail itself or a
    //! dataset further up the chain).
    bool IsLinkedTo(TDataSet* dataSet) const;

    core::TNotifyEvent OnMasterChange;
    core::TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    TDataSet* GetDetailDataSet() const override { return dataSet_; }

private:
    void UpdateFields();
    TDataSet* dataSet_;
    std::string fieldNames_;
    std::vector<TField*> fields_;
};

}  // namespace data
