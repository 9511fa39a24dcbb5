// Stand-in for an outside program that a driver script runs before linking: appends its arguments,
// one per line and then a line "--", to the file named by QZV_ARGRECORDER_OUT and exits with the
// code in QZV_ARGRECORDER_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (const char *out = std::getenv("QZV_ARGRECORDER_OUT")) {
        if (std::FILE *file = std::fopen(out, "ab")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fprintf(file, "--\n");
            std::fclose(file);
        }
    }
    const char *code = std::getenv("QZV_ARGRECORDER_EXIT");
    return code ? std::atoi(code) : 0;
}
