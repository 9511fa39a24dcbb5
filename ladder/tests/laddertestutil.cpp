#include "laddertestutil.h"

#include <QDir>
#include <QTemporaryDir>

namespace laddertest {

std::string TempDir()
{
    static QTemporaryDir dir;
    static int counter = 0;
    const QString path = dir.path() + QStringLiteral("/t%1").arg(++counter);
    QDir().mkpath(path);
    return path.toStdString();
}

ladder::ModuleSignature MakeSignature(int kind, int inputs, int outputs)
{
    ladder::ModuleSignature sig;
    sig.kind = kind;
    for (int i = 0; i < inputs; ++i)
        sig.inputs.push_back({"I" + std::to_string(i + 1), 0});
    for (int i = 0; i < outputs; ++i)
        sig.outputs.push_back({"O" + std::to_string(i + 1), 0});
    return sig;
}

} // namespace laddertest
