#pragma once
// Shared set-up of the configuration model tests: the shipped catalogue from the source tree,
// the program's string tables, and the document services with messages recorded instead of shown.

#include "terminal/model/qzvdocservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace configfixture {

// The source tree (QZV_SOURCE_DIR, or the tree this file was compiled from).
std::string SourceDir();
// Chooses <source>/resources/QZV/QZV_<language>.INI as the catalogue.
int UseShippedCatalog(const std::string &language = "GB", int status = 0, const std::string &version = "4.20");
// Catalogue index of the shipped module with that type code and subcode.
int Index(int typeCode, int subcode = 0);

} // namespace configfixture

// A test with the shipped catalogue, an empty supplement, online mode off, and every message
// recorded (the answer given is m_answer).
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    struct Message
    {
        std::string text;
        unsigned type;
    };
    std::vector<Message> m_messages;
    int m_answer = QZVMsg::IdOk;

private:
    CQZVDocServices m_savedServices;
};
