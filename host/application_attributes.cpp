#include "host/application_attributes.h"

#include <QCoreApplication>

void setApplicationAttributes() {
    // The application then makes the global shared context the web engine renders through.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
