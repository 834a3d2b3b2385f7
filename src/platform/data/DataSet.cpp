#include "platform/data/DataSet.h"

namespace data {

void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (value) {
        SetState(dsOpening);
        try {
            InternalOpen();
        } catch (...) {
            SetState(dsInactive);
            throw;
        }
        SetState(dsBrowse);
    } else {
        SetState(dsInactive);
        InternalClose();
    }
}

}  // namespace data
