// TCustomMSDataSet: the nested datasets bound to its dataset fields follow
// its life. They open once it is open (a nested dataset needs its parent's
// current row) and close before its cursor goes.
#include "db/MSDataSet.h"

#include <vector>

namespace db {

void TCustomMSDataSet::DoAfterOpen() {
    OpenNestedDataSets();
    TDataSet::DoAfterOpen();
}

void TCustomMSDataSet::OpenNestedDataSets() {
    for (data::TDataSet* nested : std::vector<data::TDataSet*>(NestedDataSets()))
        if (nested->State() == data::dsInactive && nested->DataSetField() != nullptr) nested->Open();
}

void TCustomMSDataSet::CloseNestedDataSets() {
    for (data::TDataSet* nested : std::vector<data::TDataSet*>(NestedDataSets()))
        if (nested->State() != data::dsInactive) nested->Close();
}

}  // namespace db
