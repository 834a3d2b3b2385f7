/*
 * Keeps the process-wide registry of class descriptions and answers lookups over it. Registration
 * appends to a mutex-guarded list and clears a cache that maps dynamic types to their nearest
 * registered class, which ClassInfoOf refills on demand. Parent links are resolved by name through
 * FindClassInfo on every step, so each walk up a hierarchy is capped at 64 steps. Property, field
 * and method lookups follow that chain, and IsDefaultPropValue decides by property kind whether a
 * value matches its default or an ancestor's value.
 */
#include "platform/core/TypInfo.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace core {

namespace {

struct Registry {
    std::mutex mutex;
    // The unique_ptr ownership keeps TClassInfo addresses stable as the vector grows, so the
    // pointers handed out and cached stay valid.
    std::vector<std::unique_ptr<TClassInfo>> classes;
    //! Dynamic type -> nearest registered class (nullptr: none), filled on use.
    std::unordered_map<std::type_index, const TClassInfo*> byType;
};

// Function-local: registrations run from static initialisers of any unit.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Counts the class plus its registered ancestors, so a more derived class gets a larger depth.
int Depth(const TClassInfo* cls) {
    int depth = 0;
    // Bounded: a parent cycle from a faulty registration must not hang.
    for (; cls != nullptr && depth < 64; cls = cls->Parent()) ++depth;
    return depth;
}

}  // namespace

int TEnumInfo::Value(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name)) return static_cast<int>(i);
    return -1;
}

std::string TEnumInfo::Name(std::int64_t ordinal) const {
    if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(names.size())) return std::string();
    return names[static_cast<std::size_t>(ordinal)];
}

// The cache is cleared because the new class may be nearer to a type already cached, including one
// cached as nullptr.
void AddClassInfo(std::unique_ptr<TClassInfo> info) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.byType.clear();
    r.classes.push_back(std::move(info));
}

// With duplicate names, the earliest registration wins.
const TClassInfo* FindClassInfo(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& cls : r.classes)
        if (SameText(cls->name, name)) return cls.get();
    return nullptr;
}

// Each call takes the registry lock through FindClassInfo. std::mutex is not recursive, so no
// caller may hold that lock while walking parents.
const TClassInfo* TClassInfo::Parent() const { return parentName.empty() ? nullptr : FindClassInfo(parentName); }

bool TClassInfo::InheritsFrom(const TClassInfo& cls) const {
    int guard = 0;
    for (const TClassInfo* c = this; c != nullptr && guard < 64; c = c->Parent(), ++guard)
        if (c == &cls) return true;
    return false;
}

// Checks the cache first, then looks for an exact type match. Otherwise it collects every
// registered class obj is an instance of and picks the deepest one. For example, with candidates
// at depths 2 and 5, the depth-5 class wins, and on a tie the earlier registration stays.
const TClassInfo* ClassInfoOf(const TObject& obj) {
    Registry& r = TheRegistry();
    const std::type_index type(typeid(obj));
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.byType.find(type); it != r.byType.end()) return it->second;
    }
    // An unregistered class (a form class, a test's subclass) streams as its
    // nearest registered ancestor.
    std::vector<const TClassInfo*> candidates;
    {
        std::lock_guard lock(r.mutex);
        for (const auto& cls : r.classes) {
            if (cls->type == type) {
                r.byType[type] = cls.get();
                return cls.get();
            }
            if (cls->isInstance(obj)) candidates.push_back(cls.get());
        }
    }
    // Depths are computed with the lock released, because Depth calls Parent, which locks.
    const TClassInfo* best = nullptr;
    int bestDepth = -1;
    for (const TClassInfo* cls : candidates) {
        const int depth = Depth(cls);
        if (depth > bestDepth) best = cls, bestDepth = depth;
    }
    std::lock_guard lock(r.mutex);
    // The result, nullptr included, is cached until the next registration clears the cache.
    r.byType[type] = best;
    return best;
}

std::vector<const TClassInfo*> RegisteredClasses() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<const TClassInfo*> result;
    for (const auto& cls : r.classes) result.push_back(cls.get());
    return result;
}

std::vector<const TPropInfo*> GetPropList(const TClassInfo& cls) {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = &cls; c != nullptr && chain.size() < 64; c = c->Parent()) chain.push_back(c);
    std::vector<const TPropInfo*> result;
    // The chain is walked root first, so ancestors' properties come first. A redeclared name
    // overwrites its entry in place, keeping the ancestor's position.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const TPropInfo& p : (*it)->props) {
            // A descendant may redeclare a property (a new default): it
            // takes the ancestor's place.
            bool replaced = false;
            for (auto& existing : result)
                if (SameText(existing->name, p.name)) existing = &p, replaced = true;
            if (!replaced) result.push_back(&p);
        }
    }
    return result;
}

const TPropInfo* GetPropInfo(const TObject& obj, std::string_view name) {
    const TClassInfo* cls = ClassInfoOf(obj);
    if (cls == nullptr) return nullptr;
    const TPropInfo* found = nullptr;
    for (const TPropInfo* p : GetPropList(*cls))
        if (SameText(p->name, name)) found = p;
    return found;
}

const TFieldInfo* FindField(const TObject& obj, std::string_view name) {
    int guard = 0;
    // The search runs from obj's class upward, so a descendant's field hides an ancestor's field
    // of the same name.
    for (const TClassInfo* c = ClassInfoOf(obj); c != nullptr && guard < 64; c = c->Parent(), ++guard)
        for (const TFieldInfo& f : c->fields)
            if (SameText(f.name, name)) return &f;
    return nullptr;
}

const TMethodInfo* FindMethod(const TObject& obj, std::string_view name) {
    int guard = 0;
    for (const TClassInfo* c = ClassInfoOf(obj); c != nullptr && guard < 64; c = c->Parent(), ++guard)
        for (const TMethodInfo& m : c->methods)
            if (SameText(m.name, name)) return &m;
    return nullptr;
}

bool IsDefaultPropValue(TObject& obj, const TPropInfo& prop, TObject* ancestor) {
    // With an ancestor, the value is compared with the ancestor's value. Without one, it is
    // compared with the declared default. An ordinal with no default is never default. Floats get
    // hasDefault with 0 from Property unless NoDefault is used.
    switch (prop.kind) {
    case TTypeKind::tkBool:
    case TTypeKind::tkInteger:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
        if (ancestor != nullptr) return prop.getOrd(obj) == prop.getOrd(*ancestor);
        return prop.hasDefault && prop.getOrd(obj) == prop.defaultOrd;
    case TTypeKind::tkFloat: {
        const double v = prop.getFloat(obj);
        if (ancestor != nullptr) return v == prop.getFloat(*ancestor);
        return prop.hasDefault && v == prop.defaultFloat;
    }
    case TTypeKind::tkString:
        return ancestor != nullptr ? prop.getStr(obj) == prop.getStr(*ancestor) : prop.getStr(obj).empty();
    case TTypeKind::tkWString:
        return ancestor != nullptr ? prop.getWStr(obj) == prop.getWStr(*ancestor) : prop.getWStr(obj).empty();
    case TTypeKind::tkVariant: {
        const Variant v = prop.getVar(obj);
        if (ancestor != nullptr) {
            const Variant a = prop.getVar(*ancestor);
            // Empty and Null match by type alone. Other variants must have equal types and equal
            // values.
            if (v.VType() != a.VType()) return false;
            return v.VType() == varEmpty || v.VType() == varNull || v == a;
        }
        return v.VType() == varEmpty;
    }
    case TTypeKind::tkComponent: {
        auto* c = dynamic_cast<TComponent*>(prop.getObj(obj));
        if (ancestor == nullptr) return c == nullptr;
        auto* a = dynamic_cast<TComponent*>(prop.getObj(*ancestor));
        if (c == nullptr || a == nullptr) return c == a;
        // Component references compare by Name, ignoring case, not by pointer.
        return SameText(c->Name(), a->Name());
    }
    case TTypeKind::tkMethod: {
        auto* c = dynamic_cast<TComponent*>(&obj);
        // An event counts only when obj is a TComponent with an assigned handler, and then it is
        // compared by its method name.
        const std::string name = c != nullptr && prop.eventAssigned(obj) ? c->EventMethodName(prop.name) : "";
        if (ancestor == nullptr) return name.empty();
        auto* a = dynamic_cast<TComponent*>(ancestor);
        const std::string ancestorName =
            a != nullptr && prop.eventAssigned(*ancestor) ? a->EventMethodName(prop.name) : "";
        return SameText(name, ancestorName);
    }
    case TTypeKind::tkClass:
        return false;  // compared property by property by the writer
    }
    return false;
}

}  // namespace core
