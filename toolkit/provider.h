#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

// Objects provided to a widget subtree, found from any widget below it with Provider::of<T>().
//
// A ProviderScope is attached to the widget that owns the provided objects (the root component
// has one). Objects given by a factory are built on first read and live as long as the scope.
class ProviderScope final : public QObject {
    Q_OBJECT
public:
    explicit ProviderScope(QWidget *owner);
    ~ProviderScope() override;

    // The scope owns what the factory builds, on first read.
    template <typename T>
    void provide(std::function<std::unique_ptr<T>()> factory) {
        Entry entry;
        entry.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory().release());
        };
        _entries[std::type_index(typeid(T))] = std::move(entry);
    }

    // An object owned elsewhere (a process-wide service); it must outlive the scope's readers.
    template <typename T>
    void provideValue(T *object) {
        Entry entry;
        entry.instance = std::shared_ptr<void>(object, [](void *) {});
        _entries[std::type_index(typeid(T))] = std::move(entry);
    }

    template <typename T>
    T *find() {
        auto it = _entries.find(std::type_index(typeid(T)));
        if (it == _entries.end())
            return nullptr;
        if (!it->second.instance && it->second.factory)
            it->second.instance = it->second.factory();
        return static_cast<T *>(it->second.instance.get());
    }

    static ProviderScope *of(const QWidget *owner);

private:
    struct Entry {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
    };
    std::unordered_map<std::type_index, Entry> _entries;
};

class ProviderNotFoundError final : public std::logic_error {
public:
    explicit ProviderNotFoundError(const char *typeName);
};

namespace Provider {

// The nearest provided T above (or at) `widget`; nullptr when none.
template <typename T>
T *maybeOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (ProviderScope *scope = ProviderScope::of(w))
            if (T *found = scope->find<T>())
                return found;
    }
    return nullptr;
}

// As maybeOf, but a missing provider is a programming error.
template <typename T>
T &of(const QWidget *widget) {
    if (T *found = maybeOf<T>(widget))
        return *found;
    throw ProviderNotFoundError(typeid(T).name());
}

} // namespace Provider
