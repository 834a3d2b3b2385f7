// The registry of streamable classes: each class declares, next to its own
// code, its published properties (getter, setter, default, stored rule), its
// events and, for a form class, the methods its stored events name. The form
// reader and writer work only from this registry, never from per-class code.
//
//   const bool registered = core::RegisterClass<TButton>("TButton", "TWinControl", [](auto& c) {
//       c.Property("Caption", &TButton::Caption, &TButton::SetCaption);
//       c.Property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
//       c.Event("OnClick", &TButton::OnClick);
//   });
//
// Defaults follow the platform: an ordinal property is written unless it
// equals its declared default (no default: always written), a float unless
// it is 0, a string unless it is empty, a component reference unless nil, an
// event when it is bound to a named method.
#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Sets.h"
#include "platform/core/Variant.h"

namespace core {

enum class TTypeKind {
    tkBool,
    tkInteger,
    tkEnumeration,
    tkSet,
    tkFloat,
    tkString,
    tkWString,
    tkVariant,
    tkClass,  //!< a persistent sub-object, streamed in place ("Font.Name")
    tkComponent,  //!< a reference to another component, streamed by name
    tkMethod,  //!< an event, streamed as the name of a method of the root
};

//! The identifiers of an enumeration, by ordinal ("bsNone", "bsSingle", ...).
struct TEnumInfo {
    std::string typeName;
    std::vector<std::string> names;

    //! Ordinal of name (ASCII case ignored), or -1.
    int Value(std::string_view name) const;
    //! Identifier of ordinal; empty when out of range.
    std::string Name(std::int64_t ordinal) const;
};

namespace detail {
template <typename E>
const TEnumInfo*& EnumSlot() {
    static const TEnumInfo* info = nullptr;
    return info;
}
template <typename T>
struct IsSet : std::false_type {};
template <typename E>
struct IsSet<Set<E>> : std::true_type {
    using Member = E;
};
template <typename T>
struct IsFunction : std::false_type {};
template <typename F>
struct IsFunction<std::function<F>> : std::true_type {};
template <typename T>
struct MemberFunction;
template <typename R, typename C, typename... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Function = std::function<R(A...)>;
};
}  // namespace detail

//! Declares the identifiers of enumeration E, in ordinal order.
template <typename E>
bool RegisterEnum(std::string typeName, std::vector<std::string> names) {
    static_assert(std::is_enum_v<E>);
    static const TEnumInfo info{std::move(typeName), std::move(names)};
    detail::EnumSlot<E>() = &info;
    return true;
}

//! The registered identifiers of E; EInvalidCast when none were declared.
template <typename E>
const TEnumInfo& EnumInfoOf() {
    const TEnumInfo* info = detail::EnumSlot<E>();
    if (info == nullptr) [[unlikely]]
        throw EInvalidCast(std::string("No identifiers registered for enumeration ") + typeid(E).name());
    return *info;
}

//! One published property or event. Accessors take the object as TObject;
//! the registration casts it to the declaring class.
struct TPropInfo {
    std::string name;
    TTypeKind kind = TTypeKind::tkInteger;
    const TEnumInfo& (*enumInfo)() = nullptr;  //!< enumerations and sets

    std::function<std::int64_t(TObject&)> getOrd;
    std::function<void(TObject&, std::int64_t)> setOrd;
    std::function<double(TObject&)> getFloat;
    std::function<void(TObject&, double)> setFloat;
    std::function<std::string(TObject&)> getStr;
    std::function<void(TObject&, const std::string&)> setStr;
    std::function<std::u16string(TObject&)> getWStr;
    std::function<void(TObject&, const std::u16string&)> setWStr;
    std::function<Variant(TObject&)> getVar;
    std::function<void(TObject&, const Variant&)> setVar;
    std::function<TPersistent*(TObject&)> getObj;
    std::function<void(TObject&, TPersistent*)> setObj;  //!< tkComponent; tkClass when assignable
    //! tkComponent: whether a component is of the property's class.
    std::function<bool(TComponent*)> accepts;
    //! tkMethod: whether a handler is assigned, and assigning one from a
    //! bound method (an std::any holding the event's std::function type).
    std::function<bool(TObject&)> eventAssigned;
    std::function<bool(TObject&, const std::any&)> setEvent;
    std::function<void(TObject&)> clearEvent;

    //! tkInteger: the identifiers some values are stored as (clBtnFace,
    //! DEFAULT_CHARSET); other values are stored as numbers.
    std::function<bool(std::int64_t, std::string&)> toIdent;
    std::function<bool(std::string_view, std::int64_t&)> fromIdent;

    bool hasDefault = false;
    std::int64_t defaultOrd = 0;
    double defaultFloat = 0;
    //! The class's own stored rule; empty means stored.
    std::function<bool(TObject&)> stored;
};

//! A method of a form class that a stored event may name.
struct TMethodInfo {
    std::string name;
    //! The method bound to an instance, as the std::function its events hold.
    std::function<std::any(TObject&)> bind;
};

//! A field of a form class that the reader sets to the component of its
//! name when it creates (or finds) one.
struct TFieldInfo {
    std::string name;
    //! Sets the field; false when component is not of the field's class.
    std::function<bool(TObject& root, TComponent* component)> set;
};

struct TClassInfo {
    std::string name;
    std::string parentName;
    std::type_index type{typeid(void)};
    //! Creates an instance owned by owner; empty for classes the reader
    //! cannot create (abstract ones, sub-objects).
    std::function<TComponent*(TComponent* owner)> create;
    //! Whether obj is an instance of this class or a descendant.
    std::function<bool(const TObject&)> isInstance;
    std::vector<TPropInfo> props;
    std::vector<TMethodInfo> methods;
    std::vector<TFieldInfo> fields;

    //! The registered parent class, or nullptr.
    const TClassInfo* Parent() const;
    //! Whether this class is cls or descends from it.
    bool InheritsFrom(const TClassInfo& cls) const;
};

//! The registered class of that name (ASCII case ignored), or nullptr.
const TClassInfo* FindClassInfo(std::string_view name);
//! The registered class nearest to obj's dynamic class, or nullptr.
const TClassInfo* ClassInfoOf(const TObject& obj);
//! Every registered class, in registration order.
std::vector<const TClassInfo*> RegisteredClasses();
//! The published properties and events of cls and its ancestors, ancestors first.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& cls);
//! The property of obj's class named name (ASCII case ignored), or nullptr.
const TPropInfo* GetPropInfo(const TObject& obj, std::string_view name);
//! The field of obj's class named name, or nullptr.
const TFieldInfo* FindField(const TObject& obj, std::string_view name);
//! The method of obj's class named name, or nullptr.
const TMethodInfo* FindMethod(const TObject& obj, std::string_view name);
//! Whether the property's value is one the writer leaves out: the default,
//! or (with an ancestor) the ancestor's value. Ignores the stored rule.
bool IsDefaultPropValue(TObject& obj, const TPropInfo& prop, TObject* ancestor);

void AddClassInfo(std::unique_ptr<TClassInfo> info);

//! Declares the class C: the builder's calls declare its properties.
template <typename C>
class ClassBuilder {
public:
    explicit ClassBuilder(TClassInfo& info) : info_(info) {}

    //! A property read through getter and written through setter (member
    //! functions or callables taking C&); setter may be nullptr for a
    //! sub-object read in place.
    template <typename G, typename S = std::nullptr_t>
    ClassBuilder& Property(std::string name, G getter, S setter = nullptr) {
        using Raw = std::invoke_result_t<G, C&>;
        using V = std::remove_cvref_t<Raw>;
        TPropInfo p;
        p.name = std::move(name);
        constexpr bool hasSetter = !std::is_null_pointer_v<S>;
        if constexpr (std::is_same_v<V, bool>) {
            p.kind = TTypeKind::tkBool;
            p.getOrd = [getter](TObject& o) -> std::int64_t { return std::invoke(getter, Self(o)) ? 1 : 0; };
            if constexpr (hasSetter)
                p.setOrd = [setter](TObject& o, std::int64_t v) { std::invoke(setter, Self(o), v != 0); };
        } else if constexpr (std::is_enum_v<V>) {
            p.kind = TTypeKind::tkEnumeration;
            p.enumInfo = &EnumInfoOf<V>;
            p.getOrd = [getter](TObject& o) -> std::int64_t {
                return static_cast<std::int64_t>(std::invoke(getter, Self(o)));
            };
            if constexpr (hasSetter)
                p.setOrd = [setter](TObject& o, std::int64_t v) { std::invoke(setter, Self(o), static_cast<V>(v)); };
        } else if constexpr (detail::IsSet<V>::value) {
            p.kind = TTypeKind::tkSet;
            p.enumInfo = &EnumInfoOf<typename detail::IsSet<V>::Member>;
            p.getOrd = [getter](TObject& o) -> std::int64_t {
                return static_cast<std::int64_t>(std::invoke(getter, Self(o)).Bits());
            };
            if constexpr (hasSetter)
                p.setOrd = [setter](TObject& o, std::int64_t v) {
                    std::invoke(setter, Self(o), V::FromBits(static_cast<std::uint64_t>(v)));
                };
        } else if constexpr (std::is_integral_v<V>) {
            p.kind = TTypeKind::tkInteger;
            p.getOrd = [getter](TObject& o) -> std::int64_t {
                return static_cast<std::int64_t>(std::invoke(getter, Self(o)));
            };
            if constexpr (hasSetter)
                p.setOrd = [setter](TObject& o, std::int64_t v) { std::invoke(setter, Self(o), static_cast<V>(v)); };
        } else if constexpr (std::is_floating_point_v<V>) {
            p.kind = TTypeKind::tkFloat;
            p.hasDefault = true;
            p.getFloat = [getter](TObject& o) -> double { return static_cast<double>(std::invoke(getter, Self(o))); };
            if constexpr (hasSetter)
                p.setFloat = [setter](TObject& o, double v) { std::invoke(setter, Self(o), static_cast<V>(v)); };
        } else if constexpr (std::is_same_v<V, std::string>) {
            p.kind = TTypeKind::tkString;
            p.getStr = [getter](TObject& o) -> std::string { return std::invoke(getter, Self(o)); };
            if constexpr (hasSetter)
                p.setStr = [setter](TObject& o, const std::string& v) { std::invoke(setter, Self(o), v); };
        } else if constexpr (std::is_same_v<V, std::u16string>) {
            p.kind = TTypeKind::tkWString;
            p.getWStr = [getter](TObject& o) -> std::u16string { return std::invoke(getter, Self(o)); };
            if constexpr (hasSetter)
                p.setWStr = [setter](TObject& o, const std::u16string& v) { std::invoke(setter, Self(o), v); };
        } else if constexpr (std::is_same_v<V, Variant>) {
            p.kind = TTypeKind::tkVariant;
            p.getVar = [getter](TObject& o) -> Variant { return std::invoke(getter, Self(o)); };
            if constexpr (hasSetter)
                p.setVar = [setter](TObject& o, const Variant& v) { std::invoke(setter, Self(o), v); };
        } else if constexpr (std::is_pointer_v<V> &&
                             std::is_base_of_v<TComponent, std::remove_cv_t<std::remove_pointer_t<V>>> && hasSetter) {
            using T = std::remove_cv_t<std::remove_pointer_t<V>>;
            p.kind = TTypeKind::tkComponent;
            p.getObj = [getter](TObject& o) -> TPersistent* { return std::invoke(getter, Self(o)); };
            p.setObj = [setter](TObject& o, TPersistent* v) { std::invoke(setter, Self(o), dynamic_cast<T*>(v)); };
            p.accepts = [](TComponent* c) { return c == nullptr || dynamic_cast<T*>(c) != nullptr; };
        } else if constexpr (std::is_pointer_v<V>) {
            static_assert(std::is_base_of_v<TPersistent, std::remove_cv_t<std::remove_pointer_t<V>>>);
            p.kind = TTypeKind::tkClass;
            p.getObj = [getter](TObject& o) -> TPersistent* {
                return const_cast<TPersistent*>(static_cast<const TPersistent*>(std::invoke(getter, Self(o))));
            };
        } else {
            static_assert(std::is_base_of_v<TPersistent, V>, "unsupported property type");
            static_assert(std::is_lvalue_reference_v<Raw>, "a sub-object property returns a reference");
            p.kind = TTypeKind::tkClass;
            p.getObj = [getter](TObject& o) -> TPersistent* {
                return const_cast<TPersistent*>(static_cast<const TPersistent*>(&std::invoke(getter, Self(o))));
            };
        }
        info_.props.push_back(std::move(p));
        return *this;
    }

    //! An event: a public std::function member of C.
    template <typename E>
    ClassBuilder& Event(std::string name, E C::*member) {
        static_assert(detail::IsFunction<E>::value);
        TPropInfo p;
        p.name = std::move(name);
        p.kind = TTypeKind::tkMethod;
        p.eventAssigned = [member](TObject& o) { return static_cast<bool>(Self(o).*member); };
        p.setEvent = [member](TObject& o, const std::any& handler) {
            const E* fn = std::any_cast<E>(&handler);
            if (fn == nullptr) return false;
            Self(o).*member = *fn;
            return true;
        };
        p.clearEvent = [member](TObject& o) { Self(o).*member = nullptr; };
        info_.props.push_back(std::move(p));
        return *this;
    }

    //! A method stored events may name; its signature must be an event's.
    template <typename M>
    ClassBuilder& Method(std::string name, M method) {
        using Function = typename detail::MemberFunction<M>::Function;
        TMethodInfo m;
        m.name = std::move(name);
        m.bind = [method](TObject& o) -> std::any {
            C* self = &Self(o);
            return Function([self, method](auto&&... args) {
                return std::invoke(method, self, std::forward<decltype(args)>(args)...);
            });
        };
        info_.methods.push_back(std::move(m));
        return *this;
    }

    //! A field the reader sets to the component of that name.
    template <typename T>
    ClassBuilder& Field(std::string name, T* C::*member) {
        static_assert(std::is_base_of_v<TComponent, T>);
        info_.fields.push_back(TFieldInfo{std::move(name), [member](TObject& root, TComponent* component) {
                                              auto* typed = dynamic_cast<T*>(component);
                                              if (component != nullptr && typed == nullptr) return false;
                                              Self(root).*member = typed;
                                              return true;
                                          }});
        return *this;
    }

    //! The last (integer) property is stored as an identifier when
    //! toIdent(value, ident) finds one; fromIdent reads it back.
    ClassBuilder& Idents(bool (*toIdent)(std::int64_t, std::string&),
                         bool (*fromIdent)(std::string_view, std::int64_t&)) {
        info_.props.back().toIdent = toIdent;
        info_.props.back().fromIdent = fromIdent;
        return *this;
    }

    //! The default of the last property (ordinal, set or float).
    template <typename V>
    ClassBuilder& Default(V value) {
        TPropInfo& p = info_.props.back();
        p.hasDefault = true;
        if constexpr (std::is_floating_point_v<V>)
            p.defaultFloat = static_cast<double>(value);
        else if constexpr (detail::IsSet<V>::value)
            p.defaultOrd = static_cast<std::int64_t>(value.Bits());
        else
            p.defaultOrd = static_cast<std::int64_t>(value);
        return *this;
    }
    //! The last property has no default: always written.
    ClassBuilder& NoDefault() {
        info_.props.back().hasDefault = false;
        return *this;
    }
    //! The last property is written only when rule(object) holds.
    template <typename R>
    ClassBuilder& Stored(R rule) {
        info_.props.back().stored = [rule](TObject& o) { return static_cast<bool>(std::invoke(rule, Self(o))); };
        return *this;
    }
    ClassBuilder& Stored(bool stored) {
        info_.props.back().stored = [stored](TObject&) { return stored; };
        return *this;
    }

private:
    static C& Self(TObject& o) { return static_cast<C&>(o); }
    TClassInfo& info_;
};

//! Registers class C under name with its registered parent class.
template <typename C, typename Declare>
bool RegisterClass(std::string name, std::string parentName, Declare declare) {
    auto info = std::make_unique<TClassInfo>();
    info->name = std::move(name);
    info->parentName = std::move(parentName);
    info->type = std::type_index(typeid(C));
    info->isInstance = [](const TObject& o) { return dynamic_cast<const C*>(&o) != nullptr; };
    if constexpr (std::is_base_of_v<TComponent, C> && !std::is_abstract_v<C> && std::is_constructible_v<C, TComponent*>)
        info->create = [](TComponent* owner) -> TComponent* { return new C(owner); };
    ClassBuilder<C> builder(*info);
    declare(builder);
    AddClassInfo(std::move(info));
    return true;
}

}  // namespace core
