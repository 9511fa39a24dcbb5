/*
 * Joins the sentence compiler to BackEndCore's shared state and object, and stamps each module
 * with the current time in 32 bits.
 */
#include "compiler/stlbackend.h"

#include "appservices/shellhelpers.h"

StlBackEnd::StlBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName)
    : BackEndCore("VJQCompiler", log, mode32, moduleName), m_gen(m_state, m_object, projectFolder, moduleName)
{
}

std::vector<uint8_t> StlBackEnd::writeModule()
{
    return WriteObjectModule(static_cast<uint32_t>(GetCurrentTime64()));
}
