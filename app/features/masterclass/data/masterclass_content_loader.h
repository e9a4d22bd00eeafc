#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Builds the built-in lesson modules from their data files. A module is a folder: module.json is
// the module record in the keys and order of its toJson (materials without their texts), and each
// material's texts sit beside it as <material id>.pl.md and <material id>.en.md. The built-in
// folders are compiled in as ":/masterclass/<module id>/".
class MasterclassContentLoader final {
public:
    // What reading one folder gave: the module, unless module.json could not be read as a module,
    // and every problem met on the way ("<where>: <what>"). A missing or broken text leaves its
    // field empty and is a problem, not a reason to drop the module.
    struct Result {
        std::optional<MasterclassModule> module;
        QStringList problems;
    };

    static Result read(const QString &folder);

    // The built-in module of that id, built on the first call and the same object on every later
    // one; nullptr when its data cannot be read as a module. Problems are logged once.
    static const MasterclassModule *module(const QString &moduleId);
    // The modules of these ids, in this order, leaving out the unreadable ones.
    static QList<const MasterclassModule *> modules(const QStringList &moduleIds);

    // How many built-in modules this process has built so far.
    static int builtCount();

    static QString builtInFolder(const QString &moduleId);
};
