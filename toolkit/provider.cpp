#include "toolkit/provider.h"

ProviderScope::ProviderScope(QWidget *owner) : QObject(owner) {
    setObjectName(QStringLiteral("orvanta_provider_scope"));
}

ProviderScope::~ProviderScope() = default;

ProviderScope *ProviderScope::of(const QWidget *owner) {
    return owner ? owner->findChild<ProviderScope *>(QStringLiteral("orvanta_provider_scope"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

ProviderNotFoundError::ProviderNotFoundError(const char *typeName)
    : std::logic_error(std::string("No provider found for ") + typeName) {}
