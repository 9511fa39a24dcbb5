// An object module linked into a run file: any bytes must give a link result and, when linked, a
// module record of the length the header names that the listing reads back.
#include "projectbuild/buildreport.h"
#include "projectbuild/modulelinker.h"
#include "projectbuild/runfilelisting.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string name = "ZU0P01V1.YKV.OBJ";
    if (std::FILE *object = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(data, 1, size, object);
        std::fclose(object);
    }
    std::FILE *run = std::tmpfile();
    if (!run)
        return 0;
    RunFileWriter writer(run);
    BuildReport report;
    ModuleLinker linker(writer, report);
    linker.setProject(folder, 1);
    linker.setFieldbusAllowed(size % 2 == 0);
    const int result = linker.LinkObjectModule(name);
    if (result == LINK_OK) {
        writer.WriteEndRecord();
        std::vector<std::uint8_t> image(static_cast<std::size_t>(std::ftell(run)));
        std::rewind(run);
        if (std::fread(image.data(), 1, image.size(), run) != image.size())
            std::abort();
        bool listed = ListRunFileImage(image, [](int, const std::string &) {});
        if (!listed)
            std::abort();
    }
    std::fclose(run);
    return 0;
}
