/*
 * Creates ADO objects from a class id through one process-wide map of factories, guarded by a
 * mutex. The map is built on first use with the four classes this layer provides. RegisterADOClass
 * inserts or overwrites an entry. CreateADOObject copies the matching factory while holding the
 * lock, releases the lock and only then calls the factory. An unknown id raises core::Exception
 * with SADOCreateError.
 */
#include "platform/ado/AdoObjects.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/DataLinks.h"
#include "platform/ado/Recordset.h"
#include "platform/core/Exceptions.h"

#include <map>
#include <mutex>

namespace ado {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<Guid, ADOClassFactory> factories;

    Registry() {
        // The classes of this unit are always there, however the program links.
        factories[CLSID_Connection] = [] { return std::make_shared<Connection>(); };
        factories[CLSID_DataLinks] = [] { return std::make_shared<DataLinks>(); };
        factories[CLSID_Command] = [] { return std::make_shared<Command>(); };
        factories[CLSID_Recordset] = [] { return std::make_shared<Recordset>(); };
    }
};

// A function-local static, so the map is constructed on the first call, thread-safely, whichever
// registration or creation comes first.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterADOClass(const Guid& clsid, ADOClassFactory factory) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[clsid] = std::move(factory);
}

std::shared_ptr<core::IInterface> CreateADOObject(const Guid& clsid) {
    ADOClassFactory factory;
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.factories.find(clsid); it != r.factories.end()) factory = it->second;
    }
    if (!factory) throw core::Exception(SADOCreateError);
    return factory();
}

}  // namespace ado
