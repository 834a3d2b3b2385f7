// Creating ADO objects by class id, as COM's class registry would.
//
// The registry starts with the classes this layer provides (Connection,
// Command, Recordset, the data-link object); RegisterADOClass adds or
// replaces others. An unknown class id
// raises the general core::Exception with the message of resource 65256,
// which is what the system shows when the data access components are missing.
#pragma once

#include "platform/ado/Guid.h"
#include "platform/core/IInterface.h"

#include <functional>
#include <memory>

namespace ado {

// Class ids.
inline const Guid CLSID_Connection = *Guid::TryParse("{00000514-0000-0010-8000-00AA006D2EA4}");
inline const Guid CLSID_Command = *Guid::TryParse("{00000507-0000-0010-8000-00AA006D2EA4}");
inline const Guid CLSID_Recordset = *Guid::TryParse("{00000535-0000-0010-8000-00AA006D2EA4}");
inline const Guid CLSID_DataLinks = *Guid::TryParse("{2206CDB2-19C1-11D1-89E0-00C04FD7A829}");

// Interface ids the system names.
inline const Guid IID_Connection = *Guid::TryParse("{00000550-0000-0010-8000-00AA006D2EA4}");
inline const Guid IID_ConnectionEvents = *Guid::TryParse("{00000400-0000-0010-8000-00AA006D2EA4}");
inline const Guid IID_RecordsetEvents = *Guid::TryParse("{00000266-0000-0010-8000-00AA006D2EA4}");
inline const Guid IID_IConnectionPointContainer = *Guid::TryParse("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline const Guid IID_IDataInitialize = *Guid::TryParse("{2206CCB1-19C1-11D1-89E0-00C04FD7A829}");

//! The text of resource 65256.
inline constexpr const char* SADOCreateError =
    "创建对象错误。请检验 Microsoft Data Access Components 2.1 或更高版本是否已经安装";

using ADOClassFactory = std::function<std::shared_ptr<core::IInterface>()>;

//! Makes `clsid` creatable; a later registration of the same id replaces the earlier one.
void RegisterADOClass(const Guid& clsid, ADOClassFactory factory);

//! A new object of the class; raises core::Exception(SADOCreateError) for an
//! unregistered class id.
std::shared_ptr<core::IInterface> CreateADOObject(const Guid& clsid);

}  // namespace ado
