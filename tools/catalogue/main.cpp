// Generates the string tables from the text catalogues: the abstract table (from a hand-written template with the
// getters filled in) and one class per language. Stops with "file:line: error: key 'k': ..." lines when a
// catalogue is broken, so that the build fails where the text is.
//
//   orvanta_catalogue_gen --template s.h.in --output-dir DIR --header s.h --base S
//                         --table SPl pl pl.catalogue s_pl --table SEn en en.catalogue s_en
//
// The first table is the reference: its keys and parameters make the declarations, and every other catalogue must
// have the same keys with the same parameters.
#include "catalogue.h"
#include "writer.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

struct Table {
    std::string className;
    std::string locale;
    std::string catalogue;
    std::string stem;
};

struct Options {
    std::string templatePath;
    std::string outputDir;
    std::string header;
    std::string base = "S";
    std::vector<Table> tables;
};

bool parse(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--template") {
            ok = next(options.templatePath);
        } else if (arg == "--output-dir") {
            ok = next(options.outputDir);
        } else if (arg == "--header") {
            ok = next(options.header);
        } else if (arg == "--base") {
            ok = next(options.base);
        } else if (arg == "--table") {
            Table t;
            ok = next(t.className) && next(t.locale) && next(t.catalogue) && next(t.stem);
            options.tables.push_back(t);
        } else {
            ok = false;
        }
        if (!ok)
            return false;
    }
    return !options.templatePath.empty() && !options.outputDir.empty() && !options.header.empty() &&
           !options.tables.empty();
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: orvanta_catalogue_gen --template FILE --output-dir DIR --header NAME [--base CLASS]\n"
                     "                             --table CLASS LOCALE CATALOGUE STEM [--table ...]\n";
        return 2;
    }

    catalogue::Diagnostics diagnostics;
    std::vector<catalogue::Catalogue> catalogues;
    for (const Table &t : options.tables)
        catalogues.push_back(catalogue::read(t.catalogue, t.locale, diagnostics));
    for (size_t i = 1; i < catalogues.size(); ++i)
        catalogue::compare(catalogues.front(), catalogues[i], diagnostics);
    if (!diagnostics.empty()) {
        for (const std::string &line : diagnostics.lines())
            std::cerr << line << '\n';
        return 1;
    }

    std::ifstream templateFile(options.templatePath, std::ios::binary);
    if (!templateFile) {
        std::cerr << options.templatePath << ": error: cannot read the template\n";
        return 1;
    }
    std::ostringstream templateText;
    templateText << templateFile.rdbuf();

    std::string error;
    const std::filesystem::path dir(options.outputDir);
    std::filesystem::create_directories(dir);
    const std::string header =
        catalogue::abstractHeader(templateText.str(), options.templatePath, catalogues.front(), error);
    bool ok = error.empty() && catalogue::writeIfChanged((dir / options.header).string(), header, error);
    for (size_t i = 0; ok && i < options.tables.size(); ++i) {
        const Table &t = options.tables[i];
        const std::string tableHeaderName = t.stem + ".h";
        ok = catalogue::writeIfChanged(
                 (dir / tableHeaderName).string(),
                 catalogue::tableHeader(t.className, options.header, options.base, catalogues.front()), error) &&
             catalogue::writeIfChanged(
                 (dir / (t.stem + ".cpp")).string(),
                 catalogue::tableSource(t.className, tableHeaderName, catalogues.front(), catalogues[i]), error);
    }
    if (!ok) {
        std::cerr << "error: " << error << '\n';
        return 1;
    }
    return 0;
}
