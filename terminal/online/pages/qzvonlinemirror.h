#pragma once
// What the system pages read from the terminal and the document keeps for them while it lives:
// the system diagnosis block, the system information block and the configuration-information
// items that name its values. Kept beside the document (a child object of it).

#include <QObject>

#include <cstdint>

class CQZVKonfDoc;
struct ParamItem;

class CQZVOnlineMirror : public QObject
{
    Q_OBJECT
public:
    // The document's mirror, made on first use.
    static CQZVOnlineMirror &Of(CQZVKonfDoc &doc);
    ~CQZVOnlineMirror() override;

    std::uint8_t m_systemDiagnosis[8] = {};
    std::uint8_t m_systemInfo[16] = {};
    int m_configInfoCount = 0;
    ParamItem *m_configInfoSets = nullptr; // owned

    // Takes over a new item list (freeing the old one).
    void SetConfigInfoSets(ParamItem *items, int count);

private:
    explicit CQZVOnlineMirror(QObject *parent);
};
