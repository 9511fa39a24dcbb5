#pragma once
// The module catalogue for the benchmarks, found the way the program finds it: beside the program
// (the build tree's bin folder, where the build copies it), or in the folder QZV_CATALOG_DIR names,
// or else in the sources. The benchmark ends with an error when none of them loads: figures taken
// without the catalogue would measure nothing.

#include "terminal/model/modulecatalog.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void LoadBenchCatalogue()
{
    std::vector<std::string> folders;
    if (const char *env = std::getenv("QZV_CATALOG_DIR"); env && *env)
        folders.push_back(env);
    const QString here = QCoreApplication::applicationDirPath();
    folders.push_back(QDir(here).filePath(QStringLiteral("../bin")).toStdString());
    folders.push_back(here.toStdString());
#ifdef QZV_BENCH_SOURCE_DIR
    folders.push_back(QZV_BENCH_SOURCE_DIR "/resources");
#endif
    for (const std::string &folder : folders) {
        // The base module (type 202) must be there: every benchmark's configuration starts with it.
        if (SetCatalogFile(folder, "QZV", "GB", 0, "4.20") && GetCatalogModuleCount() > 0
            && FindCatalogIndex(202, 0) >= 0) {
            std::fprintf(stderr, "module catalogue: %s\n", GetCatalogFilePath().c_str());
            return;
        }
    }
    std::fprintf(stderr, "no module catalogue loaded; looked in:\n");
    for (const std::string &folder : folders)
        std::fprintf(stderr, "  %s/QZV\n", folder.c_str());
    std::exit(2);
}
